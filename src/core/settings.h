// Settings taken from the command line and the environment: one object,
// `cfg`, that every part of the program reads and only the options, the
// keys and control change.
#pragma once
#include <sys/utsname.h>

#define ZOLT_VERSION "12a"
extern const char *version;

// What the top processes panel ranks by. The numbers are its keys, the
// mode=%d of its title and the values tests and scripts compare.
enum top_mode : int { top_basic = 1, top_perf = 3, top_size = 4, top_io = 5 };
// The disk panel: off, a row of figures per disk (key D) or a graph row (key d).
enum disk_view : int { disk_off = 0, disk_stats = 1, disk_graph = 2 };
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

// The endpoint and the pusher, as the command line gives them.
struct fleet_settings {
    const char *listen = nullptr;     // --listen [ADDR:]PORT
    const char *web_config = nullptr; // --web-config FILE
    const char *push = nullptr;       // --push URL
    int push_queue = 1000;            // --push-queue PASSES
    int no_record = 0;                // --no-record: neither screen nor file
};

// Every setting of the run, from the command line and the environment. One
// object, `cfg`: a test starts again from settings{} (settings_reset), and
// what a part of the program may change is plain at every use.
struct settings {
    const char *progname = "zolt";
    int debug = 0;
    char hostname[256] = {};
    char run_name[256] = {};
    int run_name_set = 0;
    char *cmdlist[64] = {};
    int cmdfound = 0;
    int seconds = -1;
    int maxloops = -1;
    int cursed = 1;
    int colour = 1;
    int show_rrd = 0;
    int show_aaa = 1;
    int diskmax = 256;
    int disks_per_line = 150;
    double ignore_procdisk_threshold = 0.1;
    double ignore_io_threshold = 0.1;
    int topper_size = 200;
    int show_nfs = 0, show_raw = 0, show_top = 0;
    top_mode show_topmode = top_basic;
    int show_args = 0, show_all = 1;
    int show_dgroup = 0, dgroup_loaded = 0;
    const char *dgroup_filename = nullptr;
    disk_view show_disk = disk_off;
    int show_cpu = 0, show_smp = 0, show_longterm = 0, show_diskmap = 0;
    int show_memory = 0, show_large = 0, show_kernel = 0, show_net = 0, show_neterror = 0;
    int show_jfs = 0, show_lpar = 0, show_vm = 0, show_help = 0, show_verbose = 0;
    int show_pressure = 0;
    // The cgroups section (key G): levels below the root walked (--cgroup-depth),
    // cgroups recorded and shown per pass (--cgroups; 0: none read).
    int show_cgroups = 0, cgroup_depth = 2, cgroups_max = 20;
    // The recording shown instead of the machine (--replay), or null.
    const char *replay_file = nullptr;
    run_settings run;
    fleet_settings fleet;
};
extern settings cfg;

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
