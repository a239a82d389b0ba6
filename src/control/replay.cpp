// The interactive screen over a recording: the same sections and panels, each
// section's figures filled from the recorded lines of one snapshot instead of
// from the kernel. Nothing is sampled and nothing is written.
#include "control/replay.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "control/sections.h"
#include "control/signals.h"
#include "core/replayed.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "core/status.h"
#include "kernel/names.h"
#include "report/recording.h"
#include "screen/keys.h"
#include "screen/panels.h"
#include "screen/screen.h"
#include "stats/processor/cpu.h"
#include "stats/processor/processor.h"

bool replay_restart = false;

namespace {

struct replay_view {
    report::recording rec;
    std::vector<int> snaps;       // slots of the whole snapshots, in their order
    std::vector<double> measured; // per snapshot: the seconds its figures cover
    std::vector<double> gaps;     // per snapshot: seconds since the one before
    bool cut = false;             // the last snapshot was cut short and is left out
    int shown = 0;                // index into snaps
    int built = -1;               // the last snapshot whose figures were replayed
    int speed = 0;                // playing at this many times the recorded pace; 0 paused
    bool typing = false;          // a time is being typed after '/'
    std::string typed;
    std::string said; // a word on the last key, for the title bar
    std::vector<const char *> absent = std::vector<const char *>(sections.size(), nullptr);
};

// A snapshot that lacks a line kind the one before it had, or holds fewer
// values of it, was cut short when the recording ended.
bool whole(const report::recording &rec, int slot, int before) {
    for (const auto &[tag, t] : rec.tables)
        if (t.width(before) > t.width(slot)) return false;
    return true;
}

std::vector<int> whole_snapshots(const report::recording &rec, bool &cut) {
    std::vector<int> s = rec.snapshots();
    cut = false;
    if (s.size() >= 2 && (rec.cut > 0 || !whole(rec, s.back(), s[s.size() - 2]))) {
        s.pop_back();
        cut = true;
    } else if (s.size() == 1 && rec.cut > 0) {
        s.clear();
        cut = true;
    }
    return s;
}

void load(replay_view &v, const char *path) {
    if (!report::read_recording(path, v.rec)) {
        fprintf(stderr, "zolt: cannot read the recording %s: %s\n", path, strerror(errno));
        exit(status_no_replay);
    }
    v.snaps = whole_snapshots(v.rec, v.cut);
    if (v.snaps.empty()) {
        fprintf(stderr, "zolt: %s holds no whole snapshot to replay%s\n", path,
                v.cut ? " (its only snapshot was cut short)" : "");
        exit(status_no_replay);
    }
    v.measured = report::measured_intervals(v.rec, v.snaps);
    v.gaps = report::snapshot_gaps(v.rec, v.snaps);
}

// The tables the panels draw from, sized by what the recording holds.
void size_tables(const report::recording &rec) {
    switcher(); // p and q: the replay steps put what a panel reads of a reading in p
    cpus = max_cpus = std::max(1, replay_cpu_count(rec));
    cpu_peak = static_cast<double *>(calloc(static_cast<size_t>(max_cpus) + 1, sizeof(double)));
    if (!cpu_peak) {
        fprintf(stderr, "zolt: out of memory\n");
        exit(status_no_memory);
    }
}

pass_state pass_of(const replay_view &v, int index) {
    pass_state ps;
    int slot = v.snaps[static_cast<size_t>(index)];
    double m = v.measured[static_cast<size_t>(index)];
    ps.elapsed = std::isnan(m) ? 0 : m;
    // The ZZZZ time is the recorder's wall clock, kept as if it were UTC.
    time_t t = static_cast<time_t>(std::max(0LL, v.rec.times[static_cast<size_t>(slot)]));
    gmtime_r(&t, &ps.tim);
    loop = v.rec.numbers[static_cast<size_t>(slot)];
    return ps;
}

// The figures of every snapshot up to `index`, in order, so that the peaks
// and the long-term ring are those the live screen had reached there.
void build_to(replay_view &v, int index) {
    if (index < v.built) v.built = -1;
    for (int i = v.built + 1; i <= index; i++) {
        pass_state ps = pass_of(v, i);
        replay_restart = i == 0;
        // As the live loop does at its third pass.
        if (loop == 3) std::fill(cpu_peak, cpu_peak + max_cpus + 1, 0.0);
        int slot = v.snaps[static_cast<size_t>(i)];
        for (size_t k = 0; k < sections.size(); k++)
            if (sections[k].replay) v.absent[k] = sections[k].replay(v.rec, slot, ps);
    }
    replay_restart = false;
    v.built = index;
}

const char *const key_lines[] = {
    "--- replay ---",
    "> and < = one snapshot on or back      ] and [ = ten on or back",
    "} and { = a hundred on or back         a = first snapshot   e = last",
    "/ = go to a time: type HH:MM or HH:MM:SS and Enter (the snapshot at or before it)",
    "w = play at the recorded pace   W = ten times faster   z = a hundred times",
    "s = stop playing",
};

void title(const replay_view &v, const pass_state &ps) {
    int slot = v.snaps[static_cast<size_t>(v.shown)];
    static const char *const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    char text[256];
    int n = snprintf(text, sizeof(text), "zolt %s replay %s T%04d %02d-%s-%04d %02d:%02d:%02d",
                     version, cfg.hostname, v.rec.numbers[static_cast<size_t>(slot)],
                     ps.tim.tm_mday, months[ps.tim.tm_mon % 12], ps.tim.tm_year + 1900,
                     ps.tim.tm_hour, ps.tim.tm_min, ps.tim.tm_sec);
    double precise = v.rec.precise[static_cast<size_t>(slot)];
    if (!std::isnan(precise) && n > 0 && n < static_cast<int>(sizeof(text))) {
        time_t whole = static_cast<time_t>(std::floor(precise));
        struct tm u;
        gmtime_r(&whole, &u);
        n += snprintf(text + n, sizeof(text) - n, " (UTC %02d:%02d:%09.6f)", u.tm_hour, u.tm_min,
                      u.tm_sec + (precise - std::floor(precise)));
    }
    if (n > 0 && n < static_cast<int>(sizeof(text))) {
        const char *state = v.typing ? "time:" : v.speed ? "playing" : "paused";
        char speed[16] = "";
        if (v.speed && !v.typing) snprintf(speed, sizeof(speed), " %dx", v.speed);
        bool at_cut = v.cut && static_cast<size_t>(v.shown) + 1 == v.snaps.size();
        snprintf(text + n, sizeof(text) - n, " %d/%zu %s%s%s%s%s%s", v.shown + 1, v.snaps.size(),
                 state, speed, v.typing ? v.typed.c_str() : "", v.said.empty() ? "" : " ",
                 v.said.c_str(), at_cut ? " (the next was cut short)" : "");
    }
    replay_title(text);
}

void draw(replay_view &v) {
    build_to(v, v.shown);
    pass_state ps = pass_of(v, v.shown);
    title(v, ps);
    ps.x = 1;
    for (size_t k = 0; k < sections.size(); k++) {
        const section &s = sections[k];
        if (!s.gate()) continue;
        if (s.replay) {
            if (v.absent[k])
                note_panel(s.name, v.absent[k], ps);
            else if (s.panel)
                s.panel(ps);
        } else if (s.record) {
            note_panel(s.name, "not shown in a replay", ps);
        } else if (!s.read && !s.compute && s.panel) {
            s.panel(ps); // the screen's own panels: the heading, the help
            if (s.panel == help_panel) text_panel("Replay keys", key_lines, 6, ps);
        }
    }
    screen_end_of_pass(ps);
}

void go(replay_view &v, long to) {
    long last = static_cast<long>(v.snaps.size()) - 1;
    v.said = to < 0 ? "(first)" : to > last ? "(last)" : "";
    v.shown = static_cast<int>(std::clamp(to, 0L, last));
}

// HH:MM or HH:MM:SS on the day of the first snapshot (or, before that, on
// the next day if the recording reaches it): the snapshot at that time or
// the last one before it, the first when none is.
void go_to_time(replay_view &v) {
    int h = 0, m = 0, s = 0;
    char extra;
    int got = sscanf(v.typed.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &extra);
    if ((got != 2 && got != 3) || h > 23 || m > 59 || s > 60) {
        v.said = "(not a time: " + v.typed + ")";
        return;
    }
    long long first = v.rec.times[static_cast<size_t>(v.snaps[0])];
    long long day = first - first % 86400, at = day + h * 3600LL + m * 60LL + s;
    long long last = v.rec.times[static_cast<size_t>(v.snaps.back())];
    if (at < first && at + 86400 <= last) at += 86400; // the time on the day after
    long to = 0;
    for (size_t i = 0; i < v.snaps.size(); i++)
        if (v.rec.times[static_cast<size_t>(v.snaps[i])] <= at) to = static_cast<long>(i);
    go(v, to);
}

// A key while a time is typed; true when it was taken.
bool typing_key(replay_view &v, char c) {
    if (!v.typing) return false;
    if (c == '\n' || c == '\r') {
        v.typing = false;
        go_to_time(v);
    } else if (c == 27) {
        v.typing = false;
    } else if ((c == 127 || c == 8) && !v.typed.empty()) {
        v.typed.pop_back();
    } else if (((c >= '0' && c <= '9') || c == ':') && v.typed.size() < 8) {
        v.typed += c;
    }
    return true;
}

// The replay's own keys; false for any other.
bool replay_key(replay_view &v, char c) {
    long at = v.shown;
    switch (c) {
    case '>': go(v, at + 1); break;
    case '<': go(v, at - 1); break;
    case ']': go(v, at + 10); break;
    case '[': go(v, at - 10); break;
    case '}': go(v, at + 100); break;
    case '{': go(v, at - 100); break;
    case 'a': go(v, 0); break;
    case 'e': go(v, static_cast<long>(v.snaps.size()) - 1); break;
    case 'w': v.speed = 1; break;
    case 'W': v.speed = 10; break;
    case 'z': v.speed = 100; break;
    case 's': v.speed = 0; break;
    case '/':
        v.typing = true;
        v.typed.clear();
        break;
    default: return false;
    }
    return true;
}

// The other keys act as on the live screen; one that changes what a
// section fills (Z, for one) makes the figures be replayed again.
void keys(replay_view &v, const char *buf, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (typing_key(v, buf[i]) || replay_key(v, buf[i])) continue;
        // The filesystems are the recorded ones: the key must not load this
        // machine's mount table as it does live.
        if (buf[i] == 'j' || buf[i] == 'J') {
            cfg.show_jfs = !cfg.show_jfs;
            wclear(stdscr);
            erase_pads();
            continue;
        }
        keys_outcome k = apply_keys(buf + i, 1);
        if (k.quit) {
            screen_close();
            exit(status_ok);
        }
        if (k.clear) {
            wclear(stdscr);
            erase_pads();
            v.built = -1;
        }
    }
}

// Waits for keys, or until the next snapshot is due while playing.
void wait(replay_view &v) {
    int ms = -1;
    if (v.speed && static_cast<size_t>(v.shown) + 1 < v.snaps.size()) {
        double gap = v.gaps[static_cast<size_t>(v.shown) + 1];
        if (std::isnan(gap) || gap < 0) gap = 1;
        ms = static_cast<int>(std::min(gap / v.speed * 1000.0, 3600e3));
    } else if (v.speed) {
        v.speed = 0; // the last snapshot: playing stops there
        v.said = "(last)";
        return;
    }
    // Without input (standard input at its end) only a signal or the next
    // snapshot of a play ends the wait.
    static bool input_gone = false;
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    int r = poll(&in, input_gone ? 0 : 1, ms);
    if (signal_work()) return;
    if (r == 0) {
        go(v, v.shown + 1L);
        return;
    }
    if (r < 0) return; // a signal: its work is done above
    char buf[256];
    ssize_t got = read(STDIN_FILENO, buf, sizeof(buf));
    if (got <= 0) {
        input_gone = got == 0 || (errno != EINTR && errno != EAGAIN);
        return;
    }
    v.said.clear();
    keys(v, buf, static_cast<size_t>(got));
}

} // namespace

void replay_main(const char *path) {
    static replay_view v; // large; kept for the run
    load(v, path);
    size_tables(v.rec);
    signals_install();
    // Names from the file are data: no control byte of theirs reaches the terminal.
    clean_copy(cfg.hostname, sizeof(cfg.hostname), v.rec.value("host").c_str());
    screen_setup();
    welcome = 0;
    if (const char *env = getenv("ZOLT")) keys(v, env, strlen(env));
    for (;;) {
        draw(v);
        wait(v);
    }
}
