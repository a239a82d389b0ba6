// The cgroup section's live figures: the CGROUP lines' columns, one series
// per cgroup labelled by its path as the lines give it.
#include <cmath>
#include <string>

#include "kernel/names.h"
#include "metrics/sink.h"
#include "stats/cgroups/cgroups.h"

namespace {

void figure(metric_sink &out, const metric_labels &labels, const char *column, const char *fmt,
            double v) {
    if (std::isnan(v)) return;
    out.add_as(metric_sink::family("CGROUP", column), labels, fmt, v);
}

void bytes(metric_sink &out, const metric_labels &labels, const char *column, long long v) {
    if (v < 0) return; // none, or no limit
    out.add_as(metric_sink::family("CGROUP", column), labels, "%.0f", static_cast<double>(v));
}

} // namespace

void cgroups_metrics(const pass_state &, metric_sink &out) {
    for (const cgroup_row &r : cgroup_figs.rows) {
        std::string path = r.path;
        clean_in_place(path.data());
        const metric_labels labels = {{"cgroup", path}};
        figure(out, labels, "CPU%", "%.1f", r.cpu);
        figure(out, labels, "User%", "%.1f", r.user);
        figure(out, labels, "Sys%", "%.1f", r.sys);
        figure(out, labels, "Throttled/s", "%.1f", r.throttled);
        figure(out, labels, "Throttled%", "%.1f", r.throttled_pct);
        bytes(out, labels, "MemBytes", r.mem);
        bytes(out, labels, "MemLimit", r.limit);
        bytes(out, labels, "AnonBytes", r.anon);
        bytes(out, labels, "FileBytes", r.file);
        figure(out, labels, "ReadB/s", "%.0f", r.rbytes);
        figure(out, labels, "WriteB/s", "%.0f", r.wbytes);
        figure(out, labels, "Reads/s", "%.1f", r.rios);
        figure(out, labels, "Writes/s", "%.1f", r.wios);
        static const char *const pressures[3][2] = {
            {"CPUSome10", "CPUFull10"}, {"MemSome10", "MemFull10"}, {"IOSome10", "IOFull10"}};
        for (int i = 0; i < 3; i++) {
            figure(out, labels, pressures[i][0], "%.2f", r.some10[i]);
            figure(out, labels, pressures[i][1], "%.2f", r.full10[i]);
        }
    }
}
