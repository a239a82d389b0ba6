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
settings cfg;

static char *cmd_copy; // private copy behind the -C entries

void settings_reset() {
    // The host and run names are the machine's, read once; -r sets run_name anew.
    settings fresh;
    memcpy(fresh.hostname, cfg.hostname, sizeof(fresh.hostname));
    memcpy(fresh.run_name, cfg.run_name, sizeof(fresh.run_name));
    fresh.progname = cfg.progname;
    cfg = fresh;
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
    if (getenv("ZOLTDEBUG")) cfg.debug = 1;
    if (getenv("ZOLTBUG1")) reread = 1;
    struct {
        const char *name;
        char **cmd;
    } const calls[] = {{"ZOLT_START", &cfg.run.zolt_start},
                       {"ZOLT_END", &cfg.run.zolt_end},
                       {"ZOLT_SNAP", &cfg.run.zolt_snap}};
    for (auto &c : calls)
        if (char *v = getenv(c.name)) *c.cmd = check_call_string(v, c.name);
    if (const char *v = getenv("ZOLT_ONE_IN")) {
        bool bad;
        cfg.run.zolt_one_in = static_cast<int>(read_decimal(v, &bad));
        if (bad) {
            fprintf(stderr, "ERROR zolt: invalid ZOLT_ONE_IN shell variable\n");
            cfg.run.zolt_one_in = 1;
        }
        // The snapshot rule divides by this value.
        if (cfg.run.zolt_one_in < 1) cfg.run.zolt_one_in = 1;
    }
    if (const char *v = getenv("ZOLT_TIMESTAMP")) {
        int t = read_int(v);
        cfg.run.time_stamp_type = (t == 0 || t == 1) ? t : 1;
    }
    for (int i = 0; i < 64; i++) {
        char name[16];
        snprintf(name, sizeof(name), "ZOLTCMD%d", i);
        cfg.cmdlist[i] = getenv(name);
        if (cfg.cmdlist[i]) cfg.cmdfound = i + 1;
    }
}

void read_identity() {
    char name[257] = {};
    sys_hostname(name, 256);
    name[strcspn(name, ".")] = 0;
    // The host name goes into recording lines, the screen and the file name.
    clean_copy(cfg.hostname, sizeof(cfg.hostname), name);
    snprintf(cfg.run_name, sizeof(cfg.run_name), "%s", cfg.hostname);
    sys_uname(&cfg.run.uts);
}

void go_background(int def_loops, int def_secs) {
    cfg.cursed = 0;
    if (cfg.maxloops == -1) cfg.maxloops = def_loops;
    if (cfg.seconds == -1) cfg.seconds = def_secs;
    cfg.show_top = 0;
    cfg.show_topmode = top_perf;
    cfg.show_cpu = cfg.show_smp = cfg.show_vm = cfg.show_jfs = cfg.show_large = 1;
    cfg.show_disk = disk_stats;
    cfg.show_memory = cfg.show_net = cfg.show_kernel = cfg.show_lpar = cfg.show_all = 1;
    cfg.show_pressure = 1;
    cfg.show_cgroups = 1;
}

static void set_cmdlist(const char *arg) {
    free(cmd_copy);
    cmd_copy = strdup(arg);
    cfg.cmdlist[0] = cmd_copy;
    if (!cmd_copy[0]) return;
    cfg.cmdfound = 1;
    for (char *s = cmd_copy; *s && cfg.cmdfound < 64; s++) {
        if (*s == ':') {
            *s = 0;
            cfg.cmdlist[cfg.cmdfound++] = s + 1;
        }
    }
}

static void set_top(int args) {
    if (args) cfg.show_args = 1;
    cfg.show_top = 1;
    cfg.show_topmode = top_perf;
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
// Nor does it serve or push: its figures are not this machine's now.
static option_result replay_alone(char recording_letter) {
    if (!cfg.replay_file) return OPT_RUN;
    const char *live = cfg.fleet.listen      ? "--listen"
                       : cfg.fleet.push      ? "--push"
                       : cfg.fleet.no_record ? "--no-record"
                                             : nullptr;
    if (recording_letter)
        snprintf(option_message, sizeof(option_message),
                 "zolt: --replay shows a recording and cannot be given with -%c", recording_letter);
    else if (live)
        snprintf(option_message, sizeof(option_message),
                 "zolt: --replay shows a recording and cannot be given with %s", live);
    else
        return OPT_RUN;
    return OPT_BAD_VALUE;
}

static option_result refuse(const char *text) {
    snprintf(option_message, sizeof(option_message), "zolt: %s", text);
    return OPT_BAD_VALUE;
}

// The fleet options' checks, once all options are read; --no-record runs the
// sections of a recording, without its file.
static option_result fleet_options() {
    if (cfg.fleet.listen) {
        listen_address a;
        std::string err;
        if (!parse_listen(cfg.fleet.listen, &a, &err)) return refuse(err.c_str() + 6);
    }
    if (cfg.fleet.push) {
        push_target t;
        std::string err;
        if (!parse_push_url(cfg.fleet.push, &t, &err)) return refuse(err.c_str() + 6);
    }
    if (cfg.fleet.web_config && !cfg.fleet.listen) return refuse("--web-config needs --listen");
    if (!cfg.fleet.no_record) return OPT_RUN;
    if (!cfg.fleet.listen && !cfg.fleet.push)
        return refuse("--no-record only serves or pushes: it needs --listen or --push");
    if (!cfg.cursed)
        return refuse(
            "--no-record writes no recording: it cannot go with -f, -F, -R, -x, -X or -z");
    int top = cfg.show_top;
    auto mode = cfg.show_topmode;
    go_background(9999999, 15);
    cfg.show_top = top;
    cfg.show_topmode = mode;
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
            if (!read_whole(optarg, 1, &cfg.cgroup_depth, "--cgroup-depth", "a depth of 1 or more"))
                return OPT_BAD_VALUE;
            break;
        case long_cgroups:
            if (!read_whole(optarg, 0, &cfg.cgroups_max, "--cgroups", "a count of 0 or more"))
                return OPT_BAD_VALUE;
            break;
        case 'V': return OPT_VERSION;
        case 's':
            if (!read_whole(optarg, 0, &cfg.seconds, "-s", "a number of seconds of 0 or more"))
                return OPT_BAD_VALUE;
            break;
        case 'c':
            if (!read_whole(optarg, 1, &cfg.maxloops, "-c", "a count of 1 or more"))
                return OPT_BAD_VALUE;
            break;
        case 'b': cfg.colour = 0; break;
        case 'd':
            if (!read_whole(optarg, 1, &cfg.diskmax, "-d", "a number of disks of 1 or more"))
                return OPT_BAD_VALUE;
            break;
        case 'l':
            cfg.disks_per_line = read_int(optarg);
            if (cfg.disks_per_line < 3 || cfg.disks_per_line > 250) cfg.disks_per_line = 100;
            break;
        case 'I':
            if (!read_percent(optarg, &cfg.ignore_procdisk_threshold)) return OPT_BAD_VALUE;
            break;
        case 'N': cfg.show_nfs = 1; break;
        case 'Z': cfg.show_raw = 1; break;
        case 'g':
            cfg.show_dgroup = cfg.dgroup_loaded = 1;
            cfg.dgroup_filename = optarg;
            break;
        case 'r':
            clean_copy(cfg.run_name, sizeof(cfg.run_name), optarg); // a field of header lines
            cfg.run_name_set++;
            break;
        case 'm':
            if (chdir(optarg) != 0) {
                *bad_arg = optarg;
                return OPT_CHDIR_FAILED;
            }
            break;
        case 'p': cfg.run.print_pid = 1; break;
        case 'C': set_cmdlist(optarg); break;
        case 't': set_top(0); break;
        case 'T': set_top(1); break;
        case long_replay: cfg.replay_file = optarg; break;
        case 'f': go_background(288, 300); break;
        case 'F':
            if (strlen(optarg) >= sizeof(cfg.run.user_filename)) {
                *bad_arg = optarg;
                return OPT_NAME_TOO_LONG;
            }
            snprintf(cfg.run.user_filename, sizeof(cfg.run.user_filename), "%s", optarg);
            cfg.run.user_filename_set++;
            go_background(288, 300);
            break;
        case 'R':
            cfg.show_rrd = 1;
            go_background(288, 300);
            cfg.show_aaa = 0;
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
            cfg.run.varperftmp++;
            break;
        case long_listen: cfg.fleet.listen = optarg; break;
        case long_no_record: cfg.fleet.no_record = 1; break;
        case long_web_config: cfg.fleet.web_config = optarg; break;
        case long_push: cfg.fleet.push = optarg; break;
        case long_push_queue:
            if (!read_whole(optarg, 1, &cfg.fleet.push_queue, "--push-queue",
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
    if (cfg.maxloops == -1) cfg.maxloops = 9999999;
    if (cfg.seconds == -1) cfg.seconds = 2;
    if (cfg.cursed) cfg.show_dgroup = 0;
}
