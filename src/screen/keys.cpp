#include "screen/keys.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/settings.h"
#include "core/snapshot.h"
#include "core/status.h"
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

static void toggle(int &s) { s = s ? 0 : 1; }

// Doubling stops short of overflowing the interval.
static void slower() {
    if (seconds <= INT_MAX / 2 && seconds >= INT_MIN / 2) seconds *= 2;
}

static void faster() {
    seconds /= 2;
    if (seconds < 1) seconds = 1;
}

static void minimum_mode() {
    if (show_all == 1) {
        show_all = 0;
        return;
    }
    show_all = 1;
    show_top = 1;
    show_topmode = top_perf;
    show_disk = disk_stats;
}

static void reset_peaks() {
    if (cpu_peak) std::fill(cpu_peak, cpu_peak + max_cpus + 1, 0.0);
    int nets = std::clamp(networks, 0, 32);
    std::fill(net_read_peak, net_read_peak + nets, 0.0);
    std::fill(net_write_peak, net_write_peak + nets, 0.0);
    int n = std::min(disks, diskmax);
    if (n > 0 && disk_busy_peak) std::fill(disk_busy_peak, disk_busy_peak + n, 0.0);
    if (n > 0 && disk_rate_peak) std::fill(disk_rate_peak, disk_rate_peak + n, 0.0);
    snap_clear();
    huge_peak = 0;
}

static void set_top_mode(top_mode mode) {
    show_topmode = mode;
    show_top = 1;
}

static void help_key() {
    toggle(show_help);
    if (show_help) show_verbose = 0;
}

static void net_key() {
    toggle(show_net);
    show_neterror = show_net ? 3 : 0;
}

static void jfs_key() {
    toggle(show_jfs);
    jfs_load(show_jfs);
}

static void args_key() {
    if (show_args) {
        show_args = 0;
        return;
    }
    args_request(); // the section's next reading takes the snapshot
    show_args = 1;
    show_top = 1;
    if (show_topmode < top_perf || show_topmode > top_io) show_topmode = top_perf;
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
    {"bB", [] { toggle(colour); }, 1},
    {"cC", [] { toggle(show_smp); }, 1},
    {"d", [] { show_disk = show_disk == disk_graph ? disk_off : disk_graph; }, 1},
    {"D", [] { show_disk = show_disk == disk_stats ? disk_off : disk_stats; }, 1},
    {"g", [] { toggle(show_dgroup); }, 1},
    {"G", [] { toggle(show_cgroups); }, 1},
    {"jJ", jfs_key, 1},
    {"kK", [] { toggle(show_kernel); }, 1},
    {"l", [] { toggle(show_longterm); }, 1},
    {"L", [] { toggle(show_large); }, 1},
    {"mM", [] { toggle(show_memory); }, 1},
    {"n", net_key, 1},
    {"N", [] { toggle(show_nfs); }, 1},
    {"oO", [] { toggle(show_diskmap); }, 1},
    {"p", [] { toggle(show_lpar); }, 1},
    {"P", [] { toggle(show_pressure); }, 1},
    {"qx", nullptr, 0},
    {"rR", [] { toggle(show_cpu); }, 1},
    {"t",
     [] {
         show_topmode = top_perf;
         toggle(show_top);
     },
     1},
    {"T", [] { toggle(show_top); }, 1},
    {"u", args_key, 1},
    {"v", [] { toggle(show_verbose); }, 1},
    {"V", [] { toggle(show_vm); }, 1},
    {"Z",
     [] {
         toggle(show_raw);
         show_smp = 1;
     },
     1},
};

static const key *find_key(char c) {
    if (c == '\0') return nullptr; // strchr would find the terminator
    for (const key &k : key_table)
        if (strchr(k.chars, c)) return &k;
    return nullptr;
}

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

int checkinput() {
    if (!cursed) return 0;
    char buf[1024];
    ssize_t n = take_keys(buf, sizeof(buf));
    if (n <= 0) return 0;
    welcome = 0;
    keys_outcome k = apply_keys(buf, static_cast<size_t>(n));
    if (k.clear) {
        wclear(stdscr);
        erase_pads();
    }
    if (k.quit) {
        screen_close();
        exit(status_ok);
    }
    return k.handled;
}

void keys_reset() {
    keyboard::use_env = 1;
    welcome = 1;
}
