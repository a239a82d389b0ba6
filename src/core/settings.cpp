#include "core/settings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <unistd.h>

#include "kernel/names.h"
#include "kernel/proc_cache.h"
#include "kernel/system.h"
#include "metrics/push.h"
#include "metrics/serve.h"

const char *version = ZOLT_VERSION;
const char *progname = "zolt";
int debug;
char hostname[256];
char run_name[256];
int run_name_set;
char *cmdlist[64];
int cmdfound;
int seconds;
int maxloops;
int cursed;
int colour;
int show_rrd;
int show_aaa;
int diskmax;
int disks_per_line;
double ignore_procdisk_threshold;
double ignore_io_threshold;
int topper_size;
int show_nfs, show_raw, show_top, show_topmode, show_args, show_all;
int show_dgroup, dgroup_loaded;
const char *dgroup_filename;
int show_cpu, show_smp, show_longterm, show_disk, show_diskmap, show_memory, show_large;
int show_kernel, show_net, show_neterror, show_jfs, show_lpar, show_vm, show_help;
int show_verbose;
int show_pressure;
int show_cgroups, cgroup_depth, cgroups_max;
const char *replay_file;
run_settings run;
fleet_settings fleet;

static char *cmd_copy; // private copy behind the -C entries

void settings_reset() {
    debug = 0;
    run_name_set = 0;
    for (auto &c : cmdlist) c = nullptr;
    cmdfound = 0;
    seconds = -1;
    maxloops = -1;
    cursed = 1;
    colour = 1;
    show_rrd = 0;
    show_aaa = 1;
    diskmax = 256;
    disks_per_line = 150;
    ignore_procdisk_threshold = 0.1;
    ignore_io_threshold = 0.1;
    topper_size = 200;
    show_nfs = show_raw = show_top = show_args = show_dgroup = dgroup_loaded = 0;
    show_topmode = top_basic;
    show_all = 1;
    dgroup_filename = nullptr;
    show_cpu = show_smp = show_longterm = show_disk = show_diskmap = show_memory = 0;
    show_large = show_kernel = show_net = show_neterror = show_jfs = show_lpar = 0;
    show_vm = show_help = show_verbose = 0;
    show_pressure = 0;
    show_cgroups = 0;
    cgroup_depth = 2;
    cgroups_max = 20;
    replay_file = nullptr;
    run = run_settings();
    fleet = fleet_settings();
    free(cmd_copy);
    cmd_copy = nullptr;
}

const char *base_name(const char *argv0) {
    const char *slash = strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

char *check_call_string(char *callback, const char *name) {
    if (strlen(callback) > 256) {
        fprintf(stderr, "ERROR zolt: ignoring %s - too long\n", name);
        return nullptr;
    }
    callback[strcspn(callback, " &")] = 0;
    return callback[0] ? callback : nullptr;
}

long read_decimal(const char *s, bool *range_error) {
    errno = 0;
    long v = strtol(s, nullptr, 10);
    bool bad = errno == ERANGE || v > INT_MAX || v < INT_MIN;
    if (range_error) *range_error = bad;
    if (bad) return v < 0 ? INT_MIN : INT_MAX;
    return v;
}

static int read_int(const char *s) { return static_cast<int>(read_decimal(s, nullptr)); }

static char option_message[400];

const char *option_error() { return option_message; }

// A whole decimal number (blanks before it and a sign allowed, nothing after
// it) within [low, INT_MAX]; anything else is refused with `need` in the message.
static bool read_whole(const char *arg, int low, int *out, const char *opt, const char *need) {
    errno = 0;
    char *end = nullptr;
    long v = strtol(arg, &end, 10);
    bool ok = end != arg && *end == 0 && errno != ERANGE && v >= low && v <= INT_MAX;
    if (ok) {
        *out = static_cast<int>(v);
        return true;
    }
    snprintf(option_message, sizeof(option_message), "zolt: %s needs %s, not '%.300s'", opt, need,
             arg);
    return false;
}

// A percent: any finite decimal number of 0 or more (0.5 is fine); the
// hexadecimal, infinite and not-a-number texts strtod also takes are not.
static bool read_percent(const char *arg, double *out) {
    errno = 0;
    char *end = nullptr;
    double v = strtod(arg, &end);
    bool decimal = strpbrk(arg, "xXiInN") == nullptr;
    if (decimal && end != arg && *end == 0 && errno != ERANGE && v >= 0 && std::isfinite(v)) {
        *out = v;
        return true;
    }
    snprintf(option_message, sizeof(option_message),
             "zolt: -I needs a percent of 0 or more, not '%.300s'", arg);
    return false;
}

void read_environment() {
    if (getenv("ZOLTDEBUG")) debug = 1;
    if (getenv("ZOLTBUG1")) reread = 1;
    struct {
        const char *name;
        char **cmd;
    } const calls[] = {{"ZOLT_START", &run.zolt_start},
                       {"ZOLT_END", &run.zolt_end},
                       {"ZOLT_SNAP", &run.zolt_snap}};
    for (auto &c : calls)
        if (char *v = getenv(c.name)) *c.cmd = check_call_string(v, c.name);
    if (const char *v = getenv("ZOLT_ONE_IN")) {
        bool bad;
        run.zolt_one_in = static_cast<int>(read_decimal(v, &bad));
        if (bad) {
            fprintf(stderr, "ERROR zolt: invalid ZOLT_ONE_IN shell variable\n");
            run.zolt_one_in = 1;
        }
        // The snapshot rule divides by this value.
        if (run.zolt_one_in < 1) run.zolt_one_in = 1;
    }
    if (const char *v = getenv("ZOLT_TIMESTAMP")) {
        int t = read_int(v);
        run.time_stamp_type = (t == 0 || t == 1) ? t : 1;
    }
    for (int i = 0; i < 64; i++) {
        char name[16];
        snprintf(name, sizeof(name), "ZOLTCMD%d", i);
        cmdlist[i] = getenv(name);
        if (cmdlist[i]) cmdfound = i + 1;
    }
}

void read_identity() {
    char name[257] = {};
    sys_hostname(name, 256);
    name[strcspn(name, ".")] = 0;
    // The host name goes into recording lines, the screen and the file name.
    clean_copy(hostname, sizeof(hostname), name);
    snprintf(run_name, sizeof(run_name), "%s", hostname);
    sys_uname(&run.uts);
}

void go_background(int def_loops, int def_secs) {
    cursed = 0;
    if (maxloops == -1) maxloops = def_loops;
    if (seconds == -1) seconds = def_secs;
    show_top = 0;
    show_topmode = top_perf;
    show_cpu = show_smp = show_vm = show_jfs = show_large = 1;
    show_disk = disk_stats;
    show_memory = show_net = show_kernel = show_lpar = show_all = 1;
    show_pressure = 1;
    show_cgroups = 1;
}

static void set_cmdlist(const char *arg) {
    free(cmd_copy);
    cmd_copy = strdup(arg);
    cmdlist[0] = cmd_copy;
    if (!cmd_copy[0]) return;
    cmdfound = 1;
    for (char *s = cmd_copy; *s && cmdfound < 64; s++) {
        if (*s == ':') {
            *s = 0;
            cmdlist[cmdfound++] = s + 1;
        }
    }
}

static void set_top(int args) {
    if (args) show_args = 1;
    show_top = 1;
    show_topmode = top_perf;
}

// The long options. Those with a letter give the letter; the others give a
// value of long_only.
enum long_only : int {
    long_first = 256,
    long_replay = long_first,
    long_cgroup_depth,
    long_cgroups,
    long_listen,
    long_no_record,
    long_web_config,
    long_push,
    long_push_queue,
};
static const struct option long_options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"cgroup-depth", required_argument, nullptr, long_cgroup_depth},
    {"cgroups", required_argument, nullptr, long_cgroups},
    {"replay", required_argument, nullptr, long_replay},
    {"listen", required_argument, nullptr, long_listen},
    {"no-record", no_argument, nullptr, long_no_record},
    {"web-config", required_argument, nullptr, long_web_config},
    {"push", required_argument, nullptr, long_push},
    {"push-queue", required_argument, nullptr, long_push_queue},
    {nullptr, 0, nullptr, 0},
};

// A replay shows a recording and never writes one: no recording mode beside it.
static option_result replay_alone(char recording_letter) {
    if (!replay_file || !recording_letter) return OPT_RUN;
    snprintf(option_message, sizeof(option_message),
             "zolt: --replay shows a recording and cannot be given with -%c", recording_letter);
    return OPT_BAD_VALUE;
}

static option_result refuse(const char *text) {
    snprintf(option_message, sizeof(option_message), "zolt: %s", text);
    return OPT_BAD_VALUE;
}

// The fleet options' checks, once all options are read; --no-record runs the
// sections of a recording, without its file.
static option_result fleet_options() {
    if (fleet.listen) {
        listen_address a;
        std::string err;
        if (!parse_listen(fleet.listen, &a, &err)) return refuse(err.c_str() + 6);
    }
    if (fleet.push) {
        push_target t;
        std::string err;
        if (!parse_push_url(fleet.push, &t, &err)) return refuse(err.c_str() + 6);
    }
    if (fleet.web_config && !fleet.listen) return refuse("--web-config needs --listen");
    if (!fleet.no_record) return OPT_RUN;
    if (!fleet.listen && !fleet.push)
        return refuse("--no-record only serves or pushes: it needs --listen or --push");
    if (!cursed)
        return refuse(
            "--no-record writes no recording: it cannot go with -f, -F, -R, -x, -X or -z");
    int top = show_top;
    auto mode = show_topmode;
    go_background(9999999, 15);
    show_top = top;
    show_topmode = mode;
    return OPT_RUN;
}

option_result parse_options(int argc, char **argv, const char **bad_arg) {
    optind = 0; // a full reset, so the parser can run more than once
    int c;
    char recording_letter = 0;
    for (;;) {
        // getopt sets optopt to the letter of a fault; the program parses once,
        // so a fresh 0 here means the '?' below was asked for, or a long
        // option it does not know (an argument that starts with "--").
        optopt = 0;
        int at = optind ? optind : 1;
        c = getopt_long(argc, argv, "?Rhs:bc:d:DfF:r:tTxXzeEl:qpC:Vg:Nm:I:Z", long_options,
                        nullptr);
        if (c == -1) break;
        if (c == '?' && optopt == 0 && at < argc && strncmp(argv[at], "--", 2) == 0)
            return OPT_BAD_USAGE;
        switch (c) {
        case 'h': return OPT_HELP;
        case long_cgroup_depth:
            if (!read_whole(optarg, 1, &cgroup_depth, "--cgroup-depth", "a depth of 1 or more"))
                return OPT_BAD_VALUE;
            break;
        case long_cgroups:
            if (!read_whole(optarg, 0, &cgroups_max, "--cgroups", "a count of 0 or more"))
                return OPT_BAD_VALUE;
            break;
        case 'V': return OPT_VERSION;
        case 's':
            if (!read_whole(optarg, 0, &seconds, "-s", "a number of seconds of 0 or more"))
                return OPT_BAD_VALUE;
            break;
        case 'c':
            if (!read_whole(optarg, 1, &maxloops, "-c", "a count of 1 or more"))
                return OPT_BAD_VALUE;
            break;
        case 'b': colour = 0; break;
        case 'd':
            if (!read_whole(optarg, 1, &diskmax, "-d", "a number of disks of 1 or more"))
                return OPT_BAD_VALUE;
            break;
        case 'l':
            disks_per_line = read_int(optarg);
            if (disks_per_line < 3 || disks_per_line > 250) disks_per_line = 100;
            break;
        case 'I':
            if (!read_percent(optarg, &ignore_procdisk_threshold)) return OPT_BAD_VALUE;
            break;
        case 'N': show_nfs = 1; break;
        case 'Z': show_raw = 1; break;
        case 'g':
            show_dgroup = dgroup_loaded = 1;
            dgroup_filename = optarg;
            break;
        case 'r':
            clean_copy(run_name, sizeof(run_name), optarg); // a field of header lines
            run_name_set++;
            break;
        case 'm':
            if (chdir(optarg) != 0) {
                *bad_arg = optarg;
                return OPT_CHDIR_FAILED;
            }
            break;
        case 'p': run.print_pid = 1; break;
        case 'C': set_cmdlist(optarg); break;
        case 't': set_top(0); break;
        case 'T': set_top(1); break;
        case long_replay: replay_file = optarg; break;
        case 'f': go_background(288, 300); break;
        case 'F':
            if (strlen(optarg) >= sizeof(run.user_filename)) {
                *bad_arg = optarg;
                return OPT_NAME_TOO_LONG;
            }
            snprintf(run.user_filename, sizeof(run.user_filename), "%s", optarg);
            run.user_filename_set++;
            go_background(288, 300);
            break;
        case 'R':
            show_rrd = 1;
            go_background(288, 300);
            show_aaa = 0;
            break;
        case 'x':
            go_background(96, 900);
            set_top(0);
            break;
        case 'X':
            go_background(120, 30);
            set_top(0);
            break;
        case 'z':
            go_background(96, 900);
            run.varperftmp++;
            break;
        case long_listen: fleet.listen = optarg; break;
        case long_no_record: fleet.no_record = 1; break;
        case long_web_config: fleet.web_config = optarg; break;
        case long_push: fleet.push = optarg; break;
        case long_push_queue:
            if (!read_whole(optarg, 1, &fleet.push_queue, "--push-queue",
                            "a number of passes of 1 or more"))
                return OPT_BAD_VALUE;
            break;
        case 'D':
        case 'e':
        case 'E':
        case 'q': break;
        // getopt answers '?' for -? itself and for a letter it does not know
        // or an option without its argument; only the first is a request.
        case '?': return optopt == 0 || optopt == '?' ? OPT_HINT : OPT_BAD_USAGE;
        default: return OPT_BAD_USAGE;
        }
        if (c > 0 && c < 128 && strchr("fFRxXz", c)) recording_letter = static_cast<char>(c);
    }
    option_result alone = replay_alone(recording_letter);
    if (alone != OPT_RUN) return alone;
    return fleet_options();
}

void apply_defaults() {
    if (maxloops == -1) maxloops = 9999999;
    if (seconds == -1) seconds = 2;
    if (cursed) show_dgroup = 0;
}
