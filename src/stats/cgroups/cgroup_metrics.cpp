// The cgroup section's live figures: the CGROUP lines' columns, one series
// per cgroup labelled by its path as the lines give it.
#include <cmath>
#include <string>

#include "kernel/names.h"
#include "metrics/sink.h"
#include "stats/cgroups/cgroups.h"

namespace {

// A column of the CGROUP line: its family (looked up once), its format.
struct column {
    const char *name;
    const char *fmt;
    const report::family *fam = nullptr;
};

enum : int {
    c_cpu,
    c_user,
    c_sys,
    c_thr,
    c_thr_pct,
    c_mem,
    c_limit,
    c_anon,
    c_file,
    c_rbytes,
    c_wbytes,
    c_rios,
    c_wios,
    c_pressure,
    c_count = c_pressure + 6
};

const column *columns() {
    static column cols[c_count] = {
        {"CPU%", "%.1f"},        {"User%", "%.1f"},      {"Sys%", "%.1f"},
        {"Throttled/s", "%.1f"}, {"Throttled%", "%.1f"}, {"MemBytes", "%.0f"},
        {"MemLimit", "%.0f"},    {"AnonBytes", "%.0f"},  {"FileBytes", "%.0f"},
        {"ReadB/s", "%.0f"},     {"WriteB/s", "%.0f"},   {"Reads/s", "%.1f"},
        {"Writes/s", "%.1f"},    {"CPUSome10", "%.2f"},  {"CPUFull10", "%.2f"},
        {"MemSome10", "%.2f"},   {"MemFull10", "%.2f"},  {"IOSome10", "%.2f"},
        {"IOFull10", "%.2f"},
    };
    static const bool found = [] {
        for (column &c : cols) c.fam = &metric_sink::family("CGROUP", c.name);
        return true;
    }();
    (void)found;
    return cols;
}

void figure(metric_sink &out, const metric_labels &labels, int c, double v) {
    if (std::isnan(v)) return;
    const column &col = columns()[c];
    out.add_as(*col.fam, labels, col.fmt, v);
}

void bytes(metric_sink &out, const metric_labels &labels, int c, long long v) {
    if (v < 0) return; // none, or no limit
    figure(out, labels, c, static_cast<double>(v));
}

} // namespace

void cgroups_metrics(const pass_state &, metric_sink &out) {
    for (const cgroup_row &r : cgroup_figs.rows) {
        std::string path = r.path;
        clean_in_place(path.data());
        const metric_labels labels = {{"cgroup", path}};
        figure(out, labels, c_cpu, r.cpu);
        figure(out, labels, c_user, r.user);
        figure(out, labels, c_sys, r.sys);
        figure(out, labels, c_thr, r.throttled);
        figure(out, labels, c_thr_pct, r.throttled_pct);
        bytes(out, labels, c_mem, r.mem);
        bytes(out, labels, c_limit, r.limit);
        bytes(out, labels, c_anon, r.anon);
        bytes(out, labels, c_file, r.file);
        figure(out, labels, c_rbytes, r.rbytes);
        figure(out, labels, c_wbytes, r.wbytes);
        figure(out, labels, c_rios, r.rios);
        figure(out, labels, c_wios, r.wios);
        for (int i = 0; i < 3; i++) {
            figure(out, labels, c_pressure + 2 * i, r.some10[i]);
            figure(out, labels, c_pressure + 2 * i + 1, r.full10[i]);
        }
    }
}
