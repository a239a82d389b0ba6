// The processor sections' figures from a recording: the CPU shares (or raw
// ticks) of each CPU line, the long-term ring from CPU_ALL, the kernel's
// rates from PROC.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/replayed.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "stats/processor/longterm.h"
#include "stats/processor/processor.h"
#include "stats/processor/smp.h"

static std::string cpu_tag(const char *kind, int cpu_no) {
    char tag[32];
    if (cpu_no == 0)
        snprintf(tag, sizeof(tag), "%s_ALL", kind);
    else
        snprintf(tag, sizeof(tag), "%s%02d", kind, cpu_no);
    return tag;
}

// One CPU's recorded shares; false when the snapshot has no line of it.
static bool recorded_shares(const report::recording &rec, int slot, int cpu_no, cpu_shares &s) {
    size_t n;
    const double *v = recorded_row(rec, cpu_tag("CPU", cpu_no), slot, n);
    if (!v || n < 4) return false;
    s = cpu_shares{v[0], v[1], v[2], v[3]};
    return true;
}

// The tick counts round-trip through the %ld of the line exactly.
static bool recorded_ticks(const report::recording &rec, int slot, int cpu_no, cpu_ticks &t) {
    size_t n;
    const double *v = recorded_row(rec, cpu_tag("CPUTICKS", cpu_no), slot, n);
    if (!v || n < 8 || std::any_of(v, v + 8, [](double x) { return std::isnan(x); })) return false;
    auto l = [](double x) { return static_cast<long>(x); };
    t = cpu_ticks{l(v[0]), l(v[1]), l(v[2]), l(v[3]), l(v[4]), l(v[5]), l(v[6]), l(v[7])};
    return true;
}

int replay_cpu_count(const report::recording &rec) {
    int n = 0;
    while (rec.find(cpu_tag("CPU", n + 1)) || rec.find(cpu_tag("CPUTICKS", n + 1))) n++;
    return n;
}

const char *cpu_replay(const report::recording &rec, int slot, pass_state &) {
    cpu_figures &f = cpu_figs;
    if (replay_restart && cpu_peak) std::fill(cpu_peak, cpu_peak + max_cpus + 1, 0.0);
    f.waiting = false;
    f.cpu.assign(static_cast<size_t>(cpus), cpu_row{{NAN, NAN, NAN, NAN}, {}});
    f.total = cpu_row{{NAN, NAN, NAN, NAN}, {}};
    bool shares = recorded_shares(rec, slot, 0, f.total.shares);
    bool ticks = recorded_ticks(rec, slot, 0, f.total.ticks);
    for (int i = 0; i < cpus; i++) {
        cpu_row &r = f.cpu[static_cast<size_t>(i)];
        shares = recorded_shares(rec, slot, i + 1, r.shares) && shares;
        ticks = recorded_ticks(rec, slot, i + 1, r.ticks) && ticks;
    }
    f.busy = f.total.shares.user + f.total.shares.sys;
    if (show_raw && !ticks) return "no raw ticks in this recording (it was made without -Z)";
    if (!show_raw && !shares) {
        if (ticks) return "this recording holds raw ticks only: press Z to see them";
        return "no CPU lines in this snapshot";
    }
    if (!show_raw) {
        for (int i = 0; i < cpus; i++) smp_peak(i + 1, f.cpu[static_cast<size_t>(i)].shares);
        if (cpus > 1) smp_peak(0, f.total.shares);
    }
    return nullptr;
}

const char *longterm_replay(const report::recording &rec, int slot, pass_state &) {
    if (replay_restart) snap_clear();
    cpu_shares s;
    if (recorded_shares(rec, slot, 0, s)) plot_save(s.user, s.sys, s.wait, s.idle);
    longterm_figs = longterm_figures_now();
    return nullptr;
}

// PROC holds the run queue, the context switches and the forks; the load,
// the interrupts and the times since boot are not recorded.
const char *kernel_replay(const report::recording &rec, int slot, pass_state &) {
    size_t n;
    const double *v = recorded_row(rec, "PROC", slot, n);
    if (!v || n < 7) return "no PROC line in this snapshot";
    kernel_figures &f = kernel_figs;
    f.running = std::isnan(v[0]) ? -1 : static_cast<long long>(v[0]);
    f.ctxt = v[2];
    f.forks = v[6];
    f.intr = NAN;
    f.mins1 = f.mins5 = f.mins15 = NAN;
    f.times_known = false;
    return nullptr;
}

// The resources panel reads the machine's own files, which a recording
// holds only in its BBBP capture.
const char *resource_replay(const report::recording &, int, pass_state &) {
    return "the machine details are in the recording's BBBP lines, not shown here";
}
