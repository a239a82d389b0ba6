// The pressure section's live figures: the PSI line's columns, one series
// per resource.
#include <string>

#include "metrics/sink.h"
#include "stats/pressure/pressure.h"

void pressure_metrics(const pass_state &, metric_sink &out) {
    const pressure_figures &f = psi_figs;
    if (!f.any) return;
    for (int r = 0; r < psi_resource_count; r++) {
        const metric_labels labels = {{"resource", psi_resource_names[r]}};
        for (int k = 0; k < psi_kind_count; k++) {
            const psi_figure &g = f.fig[r][k];
            if (!psi_kind_exists(r, k)) continue;
            std::string kind = psi_kind_names[k];
            if (g.present) {
                out.add_as(metric_sink::family("PSI", (kind + "_avg10").c_str()), labels, "%.2f",
                           g.avg10);
                out.add_as(metric_sink::family("PSI", (kind + "_avg60").c_str()), labels, "%.2f",
                           g.avg60);
                out.add_as(metric_sink::family("PSI", (kind + "_avg300").c_str()), labels, "%.2f",
                           g.avg300);
            }
            if (g.has_rate)
                out.add_as(metric_sink::family("PSI", (kind + "_us_per_s").c_str()), labels, "%.1f",
                           g.stall_us);
        }
    }
}
