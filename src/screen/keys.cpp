#include "screen/keys.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/settings.h"
#include "core/snapshot.h"
#include "screen/screen.h"
#include "stats/memory/memory.h"
#include "stats/network/network.h"
#include "stats/processes/processes.h"
#include "stats/processor/cpu.h"
#include "stats/processor/processor.h"
#include "stats/storage/storage.h"

// Set until the first poll, which applies ZOLT instead of the keyboard. Kept
// in a namespace because curses has a function of the same name.
namespace keyboard {
static int use_env = 1;
}

// Any non-zero value counts as on and becomes 0.
static void toggle(int &s) { s = s ? 0 : 1; }

// Doubling stops short of overflowing the interval.
static void slower() {
    if (cfg.seconds <= INT_MAX / 2 && cfg.seconds >= INT_MIN / 2) cfg.seconds *= 2;
}

static void faster() {
    cfg.seconds /= 2;
    if (cfg.seconds < 1) cfg.seconds = 1;
}

static void minimum_mode() {
    if (cfg.show_all == 1) {
        cfg.show_all = 0;
        return;
    }
    cfg.show_all = 1;
    cfg.show_top = 1;
    cfg.show_topmode = top_perf;
    cfg.show_disk = disk_stats;
}

static void reset_peaks() {
    if (cpu_peak) std::fill(cpu_peak, cpu_peak + max_cpus + 1, 0.0);
    int nets = std::clamp(networks, 0, 32);
    std::fill(net_read_peak, net_read_peak + nets, 0.0);
    std::fill(net_write_peak, net_write_peak + nets, 0.0);
    int n = std::min(disks, cfg.diskmax);
    if (n > 0 && disk_busy_peak) std::fill(disk_busy_peak, disk_busy_peak + n, 0.0);
    if (n > 0 && disk_rate_peak) std::fill(disk_rate_peak, disk_rate_peak + n, 0.0);
    snap_clear();
    huge_peak = 0;
}

static void set_top_mode(top_mode mode) {
    cfg.show_topmode = mode;
    cfg.show_top = 1;
}

static void help_key() {
    toggle(cfg.show_help);
    if (cfg.show_help) cfg.show_verbose = 0;
}

static void net_key() {
    toggle(cfg.show_net);
    cfg.show_neterror = cfg.show_net ? 3 : 0;
}

static void jfs_key() {
    toggle(cfg.show_jfs);
    jfs_load(cfg.show_jfs);
}

static void args_key() {
    if (cfg.show_args) {
        cfg.show_args = 0;
        return;
    }
    args_request(); // the section's next reading takes the snapshot
    cfg.show_args = 1;
    cfg.show_top = 1;
    if (cfg.show_topmode < top_perf || cfg.show_topmode > top_io) cfg.show_topmode = top_perf;
}

struct key {
    const char *chars; // every character that means this key
    void (*act)();     // null for the quit keys
    int clears;
};

static const key key_table[] = {
    {" ", [] {}, 1},
    {"+", slower, 0},
    {"-", faster, 0},
    {".", minimum_mode, 1},
    {"0", reset_peaks, 0},
    {"1", [] { set_top_mode(top_basic); }, 1},
    {"3", [] { set_top_mode(top_perf); }, 1},
    {"4", [] { set_top_mode(top_size); }, 1},
    {"5", [] { set_top_mode(top_io); }, 1},
    {"6", [] { dotline = 6; }, 0},
    {"7", [] { dotline = 7; }, 0},
    {"8", [] { dotline = 8; }, 0},
    {"9", [] { dotline = 9; }, 0},
    {"?hH", help_key, 1},
    {"bB", [] { toggle(cfg.colour); }, 1},
    {"cC", [] { toggle(cfg.show_smp); }, 1},
    {"d", [] { cfg.show_disk = cfg.show_disk == disk_graph ? disk_off : disk_graph; }, 1},
    {"D", [] { cfg.show_disk = cfg.show_disk == disk_stats ? disk_off : disk_stats; }, 1},
    {"g", [] { toggle(cfg.show_dgroup); }, 1},
    {"G", [] { toggle(cfg.show_cgroups); }, 1},
    {"jJ", jfs_key, 1},
    {"kK", [] { toggle(cfg.show_kernel); }, 1},
    {"l", [] { toggle(cfg.show_longterm); }, 1},
    {"L", [] { toggle(cfg.show_large); }, 1},
    {"mM", [] { toggle(cfg.show_memory); }, 1},
    {"n", net_key, 1},
    {"N", [] { toggle(cfg.show_nfs); }, 1},
    {"oO", [] { toggle(cfg.show_diskmap); }, 1},
    {"p", [] { toggle(cfg.show_lpar); }, 1},
    {"P", [] { toggle(cfg.show_pressure); }, 1},
    {"qx", nullptr, 0},
    {"rR", [] { toggle(cfg.show_cpu); }, 1},
    {"t",
     [] {
         cfg.show_topmode = top_perf;
         toggle(cfg.show_top);
     },
     1},
    {"T", [] { toggle(cfg.show_top); }, 1},
    {"u", args_key, 1},
    {"v", [] { toggle(cfg.show_verbose); }, 1},
    {"V", [] { toggle(cfg.show_vm); }, 1},
    {"Z",
     [] {
         toggle(cfg.show_raw);
         cfg.show_smp = 1;
     },
     1},
};

static const key *find_key(char c) {
    if (c == '\0') return nullptr; // strchr would find the terminator
    for (const key &k : key_table)
        if (strchr(k.chars, c)) return &k;
    return nullptr;
}

// Keys before a stop keep their effect. For "cqm", c toggles its panel, q sets quit, m is not
// looked at and handled stays 0.
keys_outcome apply_keys(const char *keys, size_t n) {
    keys_outcome out = {0, 0, 0};
    for (size_t i = 0; i < n; i++) {
        const key *k = find_key(keys[i]);
        if (!k) return out;
        if (!k->act) {
            out.quit = 1;
            return out;
        }
        k->act();
        out.clear |= k->clears;
    }
    out.handled = 1;
    return out;
}

// The characters of this poll: ZOLT the first time, otherwise what is
// waiting on standard input, at most `size` of them. Never blocks.
static ssize_t take_keys(char *buf, size_t size) {
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) < 0) waiting = 0;
    if (keyboard::use_env) {
        keyboard::use_env = 0;
        const char *env = getenv("ZOLT");
        if (!env) return 0;
        size_t n = std::min(strlen(env), size);
        memcpy(buf, env, n); // NOLINT(bugprone-not-null-terminated-result): bytes, as read() gives
        return static_cast<ssize_t>(n);
    }
    if (waiting <= 0) return 0;
    return read(STDIN_FILENO, buf, std::min(static_cast<size_t>(waiting), size));
}

poll_result checkinput() {
    if (!cfg.cursed) return poll_none;
    char buf[1024];
    ssize_t n = take_keys(buf, sizeof(buf));
    if (n <= 0) return poll_none;
    welcome = 0;
    keys_outcome k = apply_keys(buf, static_cast<size_t>(n));
    if (k.clear) {
        wclear(stdscr);
        erase_pads();
    }
    if (k.quit) return poll_quit;
    return k.handled ? poll_handled : poll_none;
}

void keys_reset() {
    keyboard::use_env = 1;
    welcome = 1;
}
