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
#include "stats/processor/lpar.h"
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
    if (cfg.show_raw && !ticks) return "no raw ticks in this recording (it was made without -Z)";
    if (!cfg.show_raw && !shares) {
        if (ticks) return "this recording holds raw ticks only: press Z to see them";
        return "no CPU lines in this snapshot";
    }
    if (!cfg.show_raw) {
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

// The partition's identity and the keys the LPAR line lacks, from the
// start-up capture of /proc/ppc64/lparcfg in the BBBP lines (-999 and empty
// texts, as for a key the file lacks, where there is none).
static lparcfg_info captured_config(const report::recording &rec) {
    std::string text;
    for (const report::bbbp_line &b : rec.bbbp)
        if (b.name == "/proc/ppc64/lparcfg" && !b.text.empty()) (text += b.text) += '\n';
    lpar_read_lines(text);
    lparcfg_info l = {};
    lparcfg_parse(&l);
    return l;
}

const char *lpar_replay(const report::recording &rec, int slot, pass_state &ps) {
    static lparcfg_info base;
    static bool based = false;
    static double pool_before = NAN; // pool_idle_time of the snapshot before
    if (!based) {
        base = captured_config(rec);
        based = true;
    }
    size_t n;
    const double *v = recorded_row(rec, "LPAR", slot, n);
    bool first = replay_restart || std::isnan(pool_before);
    double pool_then = pool_before;
    pool_before = v && n >= 18 ? v[17] : NAN;
    if (!v || n < 18) return "no LPAR line in this snapshot";
    auto i = [&](int k) { return std::isnan(v[k]) ? -999 : static_cast<int>(std::lround(v[k])); };
    lparcfg_info l = base;
    l.capped = i(1);
    l.shared_processor_mode = i(2);
    l.system_potential_processors = i(3);
    l.system_active_processors = i(4);
    l.pool_capacity = i(5);
    l.MinEntCap = static_cast<int>(std::lround(v[6] * 100));
    l.partition_entitled_capacity = static_cast<int>(std::lround(v[7] * 100));
    l.partition_max_entitled_capacity = static_cast<int>(std::lround(v[8] * 100));
    l.MinProcs = i(9);
    l.partition_active_processors = i(10);
    l.partition_potential_processors = i(11);
    l.capacity_weight = i(12);
    l.unallocated_capacity_weight = i(13);
    l.BoundThrds = i(14);
    l.MinMem = i(15);
    l.unallocated_capacity = i(16);
    l.pool_idle_time = static_cast<long long>(v[17]);
    l.timebase = static_cast<long long>(rec.timebase());
    lpar_figures &f = lpar_figs;
    f.ok = true;
    f.cfg = l;
    f.physical = v[0];
    f.pool_idle_known = !std::isnan(pool_then) && pool_then != 0 && v[17] != -999;
    f.pool_idle = f.pool_idle_known
                      ? lpar_rate(static_cast<long long>(v[17] - pool_then),
                                  static_cast<long long>(pool_then), l.timebase, ps.elapsed)
                      : 0.0;
    // As live: the first reading waits; a rate of 0 is a purr that did not grow.
    f.use = first ? lpar_use::waiting : f.physical == 0 ? lpar_use::no_purr : lpar_use::rate;
    return nullptr;
}
