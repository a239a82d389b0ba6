// The pressure section's live figures: the PSI line's columns, one series
// per resource.
#include <array>
#include <string>

#include "metrics/sink.h"
#include "stats/pressure/pressure.h"

namespace {

// The families of one kind's four columns, looked up once.
struct kind_families {
    const report::family *avg10, *avg60, *avg300, *stalled;
};

const kind_families &families_of(int kind) {
    static const auto table = [] {
        std::array<kind_families, psi_kind_count> t{};
        for (int k = 0; k < psi_kind_count; k++) {
            std::string at = std::string(psi_kind_names[k]) + "_";
            auto fam = [&](const char *column) {
                return &metric_sink::family("PSI", (at + column).c_str());
            };
            t[k] = {fam("avg10"), fam("avg60"), fam("avg300"), fam("us_per_s")};
        }
        return t;
    }();
    return table[kind];
}

} // namespace

void pressure_metrics(const pass_state &, metric_sink &out) {
    const pressure_figures &f = psi_figs;
    if (!f.any) return;
    static const auto labels = [] {
        std::array<metric_labels, psi_resource_count> l;
        for (int r = 0; r < psi_resource_count; r++) l[r] = {{"resource", psi_resource_names[r]}};
        return l;
    }();
    for (int r = 0; r < psi_resource_count; r++)
        for (int k = 0; k < psi_kind_count; k++) {
            const psi_figure &g = f.fig[r][k];
            if (!psi_kind_exists(r, k)) continue;
            const kind_families &fams = families_of(k);
            if (g.present) {
                out.add_as(*fams.avg10, labels[r], "%.2f", g.avg10);
                out.add_as(*fams.avg60, labels[r], "%.2f", g.avg60);
                out.add_as(*fams.avg300, labels[r], "%.2f", g.avg300);
            }
            if (g.has_rate) out.add_as(*fams.stalled, labels[r], "%.1f", g.stall_us);
        }
}
