// The pressure section's figures from a recording's PSI line, by the names
// of its header's columns. A resource whose averages are all empty was not
// read when the line was written: the recording notes why (absent, most
// often), so the panel shows it as absent.
#include <cmath>
#include <string>

#include "core/replayed.h"
#include "core/snapshot.h"
#include "stats/pressure/pressure.h"

static double column_of(const report::table &t, int slot, const std::string &name) {
    int c = recorded_column(t, name);
    return c < 0 ? NAN : t.at(slot, static_cast<size_t>(c));
}

const char *pressure_replay(const report::recording &rec, int slot, pass_state &) {
    pressure_figures &f = psi_figs;
    f = pressure_figures();
    const report::table *t = rec.find("PSI");
    if (!t || !t->width(slot)) return "no PSI line in this snapshot";
    for (int r = 0; r < psi_resource_count; r++) {
        bool any = false;
        for (int k = 0; k < psi_kind_count; k++) {
            if (!psi_kind_exists(r, k)) continue;
            std::string at = std::string(psi_resource_names[r]) + "_" + psi_kind_names[k] + "_";
            psi_figure &g = f.fig[r][k];
            g.avg10 = column_of(*t, slot, at + "avg10");
            g.avg60 = column_of(*t, slot, at + "avg60");
            g.avg300 = column_of(*t, slot, at + "avg300");
            g.present = !std::isnan(g.avg10);
            g.stall_us = column_of(*t, slot, at + "us_per_s");
            g.has_rate = !std::isnan(g.stall_us);
            any = any || g.present;
        }
        p->psi.res[r].read = any;
        f.file_absent[r] = !any;
        f.any = f.any || any;
    }
    return nullptr;
}
