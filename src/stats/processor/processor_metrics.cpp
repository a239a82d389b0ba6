// The live figures of the processor sections: the same figures the
// recording's CPU, CPUTICKS, LPAR and PROC lines hold.
#include <string>

#include "core/settings.h"
#include "metrics/sink.h"
#include "stats/processor/processor.h"

namespace {

std::string cpu_label(size_t i) { return i == 0 ? "all" : std::to_string(i); }

// A row without a tick (a CPU offline at either reading, or no time passed)
// has no shares; one with a share out of range is a reading that went wrong.
void shares(metric_sink &out, size_t i, const cpu_row &r) {
    const cpu_ticks &t = r.ticks;
    if (t.user + t.nice + t.sys + t.wait + t.idle == 0) return;
    const cpu_shares &s = r.shares;
    if (s.user < 0 || s.sys < 0 || s.wait < 0 || s.idle < 0 || s.idle > 100) return;
    static const report::family *const fams[] = {
        &metric_sink::family("CPU", "User%"), &metric_sink::family("CPU", "Sys%"),
        &metric_sink::family("CPU", "Wait%"), &metric_sink::family("CPU", "Idle%")};
    metric_labels labels{{"cpu", cpu_label(i)}};
    const double v[] = {s.user, s.sys, s.wait, s.idle};
    for (size_t k = 0; k < 4; k++) out.add_as(*fams[k], labels, "%.1f", v[k]);
}

// Each mode's ticks as its share of the row's ticks; a row with a count
// below zero has none.
void tick_shares(metric_sink &out, size_t i, const cpu_ticks &t) {
    static const char *const modes[] = {"user", "sys", "wait",    "idle",
                                        "nice", "irq", "softirq", "steal"};
    const long v[] = {t.user, t.sys, t.wait, t.idle, t.nice, t.irq, t.softirq, t.steal};
    double sum = 0;
    for (long x : v) {
        if (x < 0) return;
        sum += static_cast<double>(x);
    }
    if (sum <= 0) return;
    metric_labels labels{{"cpu", cpu_label(i)}};
    for (size_t k = 0; k < 8; k++)
        out.add(metric_sink::family("CPUTICKS", modes[k]), labels, static_cast<double>(v[k]) / sum);
}

} // namespace

void cpu_metrics(const pass_state &, metric_sink &out) {
    const cpu_figures &f = cpu_figs;
    if (!cfg.show_smp || f.waiting) return;
    auto row = [&](size_t i, const cpu_row &r) {
        if (cfg.show_raw)
            tick_shares(out, i, r.ticks);
        else
            shares(out, i, r);
    };
    row(0, f.total);
    for (size_t i = 0; i < f.cpu.size(); i++) row(i + 1, f.cpu[i]);
}

// A baseline reading has no rates (the recording writes 0.0 there); a
// counter the kernel lacks (-1.0) is left out by its family's rule.
void kernel_metrics(const pass_state &ps, metric_sink &out) {
    const kernel_figures &f = kernel_figs;
    const metric_labels none;
    out.add_as(metric_sink::family("PROC", "Runnable"), none, "%.1f",
               static_cast<double>(f.running));
    if (ps.kernel_read.baseline) return;
    out.add_as(metric_sink::family("PROC", "pswitch"), none, "%.1f", f.ctxt);
    out.add_as(metric_sink::family("PROC", "fork"), none, "%.1f", f.forks);
}

void lpar_metrics(const pass_state &ps, metric_sink &out) {
    const lpar_figures &f = lpar_figs;
    if (!f.ok) return;
    const lparcfg_info &l = f.cfg;
    const metric_labels none;
    auto put = [&](const char *column, const char *fmt, double v) {
        out.add_as(metric_sink::family("LPAR", column), none, fmt, v);
    };
    // A reading after a gap, or without an earlier one or a time base, has no rate.
    bool rate = !ps.lpar_read.baseline && l.timebase > 0 && ps.elapsed > 0;
    if (rate && l.purr_saved > 0) put("PhysicalCPU", "%9.6f", f.physical);
    const struct {
        const char *column;
        int v;
    } whole[] = {{"capped", l.capped},
                 {"shared_processor_mode", l.shared_processor_mode},
                 {"system_potential_processors", l.system_potential_processors},
                 {"system_active_processors", l.system_active_processors},
                 {"pool_capacity", l.pool_capacity},
                 {"MinProcs", l.MinProcs},
                 {"partition_active_processors", l.partition_active_processors},
                 {"partition_potential_processors", l.partition_potential_processors},
                 {"capacity_weight", l.capacity_weight},
                 {"unallocated_capacity_weight", l.unallocated_capacity_weight},
                 {"BoundThrds", l.BoundThrds},
                 {"MinMem", l.MinMem},
                 {"unallocated_capacity", l.unallocated_capacity}};
    for (const auto &w : whole) put(w.column, "%.0f", w.v);
    put("MinEntCap", "%.1f", l.MinEntCap / 100.0);
    put("partition_entitled_capacity", "%.1f", l.partition_entitled_capacity / 100.0);
    put("partition_max_entitled_capacity", "%.1f", l.partition_max_entitled_capacity / 100.0);
    if (rate && f.pool_idle_known)
        out.add(metric_sink::family("LPAR", "pool_idle_time"), none, f.pool_idle);
}
