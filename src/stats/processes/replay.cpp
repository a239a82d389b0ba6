// The top processes' figures from a recording's TOP lines, and the command
// lines of its UARG lines. A TOP line holds the CPU shares, the sizes but the
// library pages, the faults and the name; the basic view's figures (parent,
// group, priority, state) are not recorded.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/replayed.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "stats/processes/processes.h"

namespace {
std::vector<procsinfo> table;
std::vector<topper> ranked;
bool args_filled = false;
} // namespace

static unsigned long long pages(double kb) {
    return std::isnan(kb) || kb < 0 ? 0 : static_cast<unsigned long long>(kb) / 4;
}

static int whole(double v) { return std::isnan(v) ? 0 : static_cast<int>(v); }

// The recorded command lines, where args_lookup finds them.
static void fill_args(const report::recording &rec) {
    if (args_filled) return;
    args_filled = true;
    size_t n = 0;
    for (const auto &[pid, text] : rec.uarg) {
        if (n + 1 >= sizeof(arglist) / sizeof(arglist[0])) break;
        arglist[n++] = arg_entry{pid, strdup(text.c_str())};
    }
    arglist[n].pid = -1;
}

static void add_row(const report::top_row &t, double elapsed) {
    procsinfo pi = {};
    pi.pi_pid = t.pid;
    snprintf(pi.pi_comm, sizeof(pi.pi_comm), "%s", t.command.c_str());
    pi.statm_size = pages(t.values[3]);
    pi.statm_resident = pages(t.values[4]);
    pi.statm_trs = pages(t.values[5]);
    pi.statm_drs = pages(t.values[6]);
    pi.statm_share = pages(t.values[7]);
    topper e = {};
    e.index = static_cast<int>(table.size());
    e.cpu = t.values[0];
    // Ticks of the interval, by which the live view ranks (100 a second).
    e.time = std::isnan(e.cpu) ? 0 : static_cast<int>(std::lround(e.cpu * elapsed));
    e.usr = t.values[1];
    e.sys = t.values[2];
    e.size = static_cast<double>(pi.statm_resident);
    e.minflt = whole(t.values[8]);
    e.majflt = whole(t.values[9]);
    table.push_back(pi);
    ranked.push_back(e);
}

const char *top_replay(const report::recording &rec, int slot, pass_state &ps) {
    fill_args(rec);
    table.clear();
    ranked.clear();
    for (const report::top_row &t : rec.top)
        if (t.snap == slot) add_row(t, ps.elapsed);
    top_figures &f = top_figs;
    f.procs = -1; // the processes read are not recorded
    f.ranked = static_cast<int>(ranked.size());
    f.baseline = false;
    f.args_n = 0;
    f.lib_known = false;
    p->procs = table.data();
    p->nprocs = f.ranked;
    topper_table = ranked.data();
    // Kept in the recorded order where the view's ranking ties: a file
    // written in ranked order shows that order, a sorted one its pid order.
    auto compare = cfg.show_topmode == top_size ? size_compare : cpu_compare;
    std::stable_sort(ranked.begin(), ranked.end(),
                     [compare](const topper &a, const topper &b) { return compare(&a, &b) < 0; });
    if (rec.top.empty()) return "no TOP lines in this recording (it was made without -t or -T)";
    if (cfg.show_topmode == top_basic)
        return "the basic view's figures are not recorded: press 3 or 4 for the recorded ones";
    if (cfg.show_topmode == top_io) return "the I/O view's figures are not recorded";
    if (cfg.show_args && rec.uarg.empty())
        return "no UARG lines: command arguments are recorded with -T";
    return nullptr;
}
