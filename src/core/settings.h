// Settings taken from the command line and the environment. They are plain
// globals that every part of the program reads.
#pragma once
#include <sys/utsname.h>

#define ZOLT_VERSION "12a"
extern const char *version;

extern const char *progname;
extern int debug;
extern char hostname[256];
extern char run_name[256];
extern int run_name_set;
extern char *cmdlist[64];
extern int cmdfound;
extern int seconds;
extern int maxloops;
extern int cursed;
extern int colour;
extern int show_rrd;
extern int show_aaa;
extern int diskmax;
extern int disks_per_line;
extern double ignore_procdisk_threshold;
extern double ignore_io_threshold;
extern int topper_size;
extern int show_nfs, show_raw, show_top, show_topmode, show_args, show_all;
// What the top processes panel ranks by. The numbers are its keys, the
// mode=%d of its title and the values tests and scripts compare.
enum top_mode : int { top_basic = 1, top_perf = 3, top_size = 4, top_io = 5 };
// The disk panel: off, a row of figures per disk (key D) or a graph row (key d).
enum disk_view : int { disk_off = 0, disk_stats = 1, disk_graph = 2 };
extern int show_dgroup, dgroup_loaded;
extern const char *dgroup_filename;
extern int show_cpu, show_smp, show_longterm, show_disk, show_diskmap, show_memory, show_large;
extern int show_kernel, show_net, show_neterror, show_jfs, show_lpar, show_vm, show_help;
extern int show_verbose;
extern int show_pressure;
// The cgroups section (key G): levels below the root walked (--cgroup-depth),
// cgroups recorded and shown per pass (--cgroups; 0: none read).
extern int show_cgroups, cgroup_depth, cgroups_max;
// The recording shown instead of the machine (--replay), or null.
extern const char *replay_file;

// Values that main keeps for the run.
struct run_settings {
    char *zolt_start = nullptr;
    char *zolt_end = nullptr;
    char *zolt_snap = nullptr;
    int zolt_one_in = 1;
    int time_stamp_type = 0;
    int print_pid = 0;
    int varperftmp = 0;
    char user_filename[512] = {};
    int user_filename_set = 0;
    struct utsname uts = {};
};
extern run_settings run;

// The endpoint and the pusher, as the command line gives them.
struct fleet_settings {
    const char *listen = nullptr;     // --listen [ADDR:]PORT
    const char *web_config = nullptr; // --web-config FILE
    const char *push = nullptr;       // --push URL
    int push_queue = 1000;            // --push-queue PASSES
    int no_record = 0;                // --no-record: neither screen nor file
};
extern fleet_settings fleet;

// What the command line asks for beyond the settings it sets.
enum option_result {
    OPT_RUN,
    OPT_HINT,      // -?: the hint, status 0
    OPT_BAD_USAGE, // an unknown option letter or a missing argument: the hint, status 2
    OPT_BAD_VALUE, // a refused option value: option_error() says why, status 2
    OPT_HELP,
    OPT_VERSION,
    OPT_CHDIR_FAILED,
    OPT_NAME_TOO_LONG
};

// The one-line reason of the last OPT_BAD_VALUE.
const char *option_error();

// Puts every setting back to its start value (used before each parse).
void settings_reset();
const char *base_name(const char *argv0);
char *check_call_string(char *callback, const char *name);
// Reads a decimal integer as atoi does; sets *range_error when out of range.
long read_decimal(const char *s, bool *range_error);
void read_environment();
void read_identity();
void go_background(int def_loops, int def_secs);
// Parses the options left to right; stops at the first option that ends the
// program and says which. *bad_arg receives the argument concerned.
option_result parse_options(int argc, char **argv, const char **bad_arg);
void apply_defaults();
