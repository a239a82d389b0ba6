#include "screen/help.h"

#include <cstdio>
#include <cstdlib>

#include "core/settings.h"

void hint() {
    printf("\nHint: %s [-h] [-s <seconds>] [-c <count>] [-f -d <disks> -t -r <name>] [-x]\n\n",
           cfg.progname);
    static const char *const lines[] = {
        "\t-h            FULL help information",
        "\tInteractive-Mode:",
        "\tread startup banner and type: \"h\" once it is running",
        "\tFor Data-Collect-Mode (-f)",
        "\t-f            spreadsheet output format [note: default -s300 -c288]",
        "\toptional",
        "\t-s <seconds>  between refreshing the screen [default 2]",
        "\t-c <number>   of refreshes [default millions]",
        "\t-d <disks>    to increase the number of disks [default 256]",
        "\t-t            spreadsheet includes top processes",
        "\t-x            capacity planning (15 min for 1 day = -fdt -s 900 -c 96)",
    };
    for (const char *l : lines) printf("%s\n", l);
    printf("\n");
}

// n counts strings, not characters. An empty string gives a blank line, which the blocks below use
// as spacing.
static void say(const char *const *lines, size_t n) {
    for (size_t i = 0; i < n; i++) printf("%s\n", lines[i]);
}
// Turns its arguments into an array and takes the count from the sizes: three strings with 8-byte
// pointers give 24 / 8 = 3. The array is static and filled only once, so a value that can change
// between calls belongs in a printf beside the block, not in it. The do/while (0) makes the whole
// a single statement that ends with the caller's semicolon, so it also works under an if without
// braces.
#define SAY(...)                                                                                   \
    do {                                                                                           \
        static const char *const l_[] = {__VA_ARGS__};                                             \
        say(l_, sizeof(l_) / sizeof(l_[0]));                                                       \
    } while (0)

// One printed line per source line, as the help reads: clang-format would pack them.
// clang-format off
// The options of both modes.
static void help_options() {
    printf("Version - %s\n\n", "zolt " ZOLT_VERSION);
    SAY("For Interactive-Mode",
        "\t-s <seconds>  between refreshing the screen [default 2]",
        "\t-c <number>   of refreshes [default millions]",
        "\t-g <filename> User Defined Disk Groups [hit g to show them]",
        "\t              - file = on each line: group_name <disks list> sapce separated",
        "\t              - like: database sdb sdc sdd sde",
        "\t              - upto 32 disk groups, disks can appear more than once",
        "\t-b            black and white [default is colour]");
    printf("\texample: %s -s 1 -c 100\n", cfg.progname);
    printf("\n");
    SAY("For Replay-Mode = a recording shown again in the same panels",
        "\t--replay <file> shows the snapshots of a recording made with -f or -F",
        "\t              (not with -f, -F, -R, -x, -X or -z: a replay writes nothing)",
        "\t              keys: > < one snapshot on or back, ] [ ten, } { a hundred,",
        "\t              a first, e last, / a time (HH:MM or HH:MM:SS, Enter),",
        "\t              w play, W play ten times faster, z a hundred times, s stop");
    printf("\n");
    SAY("For Data-Collect-Mode = spreadsheet format (comma separated values)",
        "\tNote: use only one of f,F,z,x or X and make it the first argument",
        "\t-f            spreadsheet output format [note: default -s300 -c288]",
        "\t\t\t output file is <hostname>_YYYYMMDD_HHMM.zolt",
        "\t-F <filename> same as -f but user supplied filename",
        "\t-r <runname>  goes into spreadsheet file [default hostname]",
        "\t-t            include top processes in the output",
        "\t-T            as -t plus saves command line arguments in UARG section",
        "\t-s <seconds>  between snap shots",
        "\t-c <number>   of refreshes",
        "\t-d <disks>    to increase the number of disks [default 256]",
        "\t-l <dpl>      disks/line default 150 to avoid spreadsheet issues. EMC=64.",
        "\t-g <filename> User Defined Disk Groups (see above)",
        "\t-N            include NFS Network File System",
        "\t-I <percent>  Include precoess and disks busy threshold (default 0.1)",
        "\t              don't save or show proc/disk using less than this percent",
        "\t-m <directory> zolt changes to this directory before saving to file",
        "\t-D            Skip disk configuration sections",
        "\t--cgroups <n> cgroups recorded per snapshot, busiest by CPU [default 20, 0: none]",
        "\t--cgroup-depth <n> levels of cgroups below the root read [default 2]",
        "\texample: collect for 1 hour at 30 second intervals with top procs");
    printf("\t\t %s -f -t -r Test1 -s30 -c120\n", cfg.progname);
    printf("\n");
    SAY("\tTo load into a spreadsheet like Tabulo:",
        "\tsort -A *zolt >stats.csv",
        "\ttransfer the stats.csv file to your PC",
        "\tStart Tabulo and then Open <char-separated-value ASCII file>",
        "",
        "Capacity planning mode - use cron to run each day",
        "\t-x            sensible spreadsheet output for CP =  one day",
        "\t              every 15 mins for 1 day ( i.e. -ft -s 900 -c 96)",
        "\t-X            sensible spreadsheet output for CP = busy hour",
        "\t              every 30 secs for 1 hour ( i.e. -ft -s 30 -c 120)",
        "",
        "Fleets - the figures of each snapshot served or pushed (any mode)",
        "\t--listen [addr:]port  serve /metrics (OpenMetrics, Prometheus text)",
        "\t              on 127.0.0.1 unless an address is given ([::1]:port for IPv6)",
        "\t--web-config <file>   TLS and basic auth users (exporter web config)",
        "\t--push <url>  POST Influx line protocol, e.g. http://host:8086/write?db=zolt",
        "\t--push-queue <passes> kept while the store does not answer [default 1000]",
        "\t--no-record   neither screen nor file: only serve or push, with the",
        "\t              sections of -f [default -s 15, endless]",
        "",
        "Set-up and installation");
    printf("\t- this adds the disk %% busy numbers (otherwise they are zero)\n");
    printf("\tIf you have hundreds of disk this can take 1%% to 2%% CPU\n");
    printf("\n");
}

// The keys, the start-up variable and the rest.
static void help_keys() {
    SAY("Interactive Mode Commands",
        "\tkey --- Toggles to control what is displayed ---",
        "\th   = Online help information",
        "\tr   = Machine type, machine name, cache details and OS version + LPAR",
        "\tc   = CPU by processor stats with bar graphs",
        "\tl   = long term CPU (over 75 snapshots) with bar graphs",
        "\tm   = Memory stats",
        "\tV   = Virtual Memory and Swap stats",
        "\tk   = Kernel Internal stats",
        "\tn   = Network stats and errors",
        "\tN   = NFS Network File System",
        "\td   = Disk I/O Graphs",
        "\tD   = Disk I/O Stats",
        "\to   = Disk I/O Map (one character per disk showing how busy it is)",
        "\tp   = Logical Partitions Stats",
        "\tP   = Pressure Stall Information (cpu, memory, io, irq)",
        "\tG   = Control groups: the busiest cgroups by CPU, with memory, I/O, pressure",
        "\tb   = black and white mode (or use -b option)",
        "\t.   = minimum mode i.e. only busy disks and processes",
        "",
        "\tkey --- Other Controls ---",
        "\t+   = double the screen refresh time",
        "\t-   = halves the screen refresh time",
        "\tq   = quit (also x, e or control-C)",
        "\t0   = reset peak counts to zero (peak = \">\")",
        "\tspace = refresh screen now",
        "",
        "Startup Control",
        "\tIf you find you always type the same toggles every time you start",
        "\tthen place them in the ZOLT shell variable. For example:",
        "\t export ZOLT=cmdrvtan",
        "",
        "Others:",
        "\ta) To you want to stop zolt - kill -USR2 <zolt-pid>",
        "\tb) Use -p and zolt outputs the background process pid",
        "\tc) To limit the processes zolt lists (online and to a file)",
        "\t   Either set ZOLTCMD0 to ZOLTCMD63 to the program names",
        "\t   or use -C cmd:cmd:cmd etc. example: -C ksh:vi:syncd",
        "\td) If you want to pipe zolt output to other commands use a FIFO:",
        "\t   mkfifo /tmp/mypipe",
        "\t   zolt -F /tmp/mypipe &",
        "\t   grep /tmp/mypipe",
        "\te) If zolt fails please report it with:");
    printf("\t   1) zolt version like: %s\n", version);
    SAY("\t   2) the output of cat /proc/cpuinfo",
        "\t   3) some clue of what you were doing",
        "\t   4) I may ask you to run the debug version",
        "",
        "\tDeveloped by the zolt engineers for performance work on Linux and PowerPC",
        "\tFeedback welcome - on the current release only and state exactly the problem",
        "\tNo warranty given or implied.");
}
// clang-format on

void print_help_body() {
    help_options();
    help_keys();
}

void help() {
    hint();
    print_help_body();
    fflush(stdout);
}
