#include "stats/processor/longterm.h"

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/proc_cache.h"
#include "stats/processor/processor.h"
#include "stats/processor/smp.h"

cpu_snap_entry cpu_snap[72];
int next_cpu_snap = 0;
int cpu_snap_all = 0;
int dotline = 0;
longterm_figures longterm_figs;

void plot_save(double user, double kernel, double iowait, double idle) {
    cpu_snap[next_cpu_snap] = cpu_snap_entry{user, kernel, iowait, idle};
    if (++next_cpu_snap == 72) {
        next_cpu_snap = 0;
        cpu_snap_all = 1;
    }
}

int snap_average() {
    int n = cpu_snap_all ? 72 : next_cpu_snap;
    if (n == 0) return 0;
    int total = 0;
    // The sum is cut to an int at every step, so fractions do not add up: three samples of 10.6
    // give 10, 20, 30 and an average of 10.
    for (int i = 0; i < n; i++) total = trunc_int(total + cpu_snap[i].user + cpu_snap[i].kernel);
    return total / n;
}

void snap_clear() {
    // plot_snap draws every slot, written or not, so old shares have to go as well as the indexes.
    for (cpu_snap_entry &e : cpu_snap) e = cpu_snap_entry{0.0, 0.0, 0.0, 0.0};
    next_cpu_snap = 0;
    cpu_snap_all = 0;
}

static void snap_frame(WINDOW *pad) {
    mvwprintw(pad, 0, 0,
              " CPU +-------------------------------------------------------------------------+");
    static const char *const labels[19] = {"95", "90", "85", "80", "75", "70", "65",
                                           "60", "55", "50", "45", "40", "35", "30",
                                           "25", "20", "15", "10", " 5"};
    mvwprintw(pad, 1, 0, "100%%-|");
    for (int r = 0; r < 19; r++) mvwprintw(pad, r + 2, 1, "%s%%-|", labels[r]);
    mvwprintw(pad, 21, 4,
              " +-------------------------------------------------------------------------+");
}

// A cell of a 5 % band is filled when the stacked share reaches past its middle.
static void snap_column(WINDOW *pad, int k) {
    const cpu_snap_entry &e = cpu_snap[k];
    for (int j = 0; j < 20; j++) {
        // Band 0 is the bottom row, 20. A user share of 50 reaches 10.0, which fills bands 0 to 9,
        // rows 20 up to 11.
        double v = j + 0.5;
        wmove(pad, 20 - j, 6 + k);
        if (v < e.user / 100 * 20) {
            colour_on(pad, 2);
            wprintw(pad, "U");
        } else if (v < (e.user + e.kernel) / 100 * 20) {
            colour_on(pad, 3);
            wprintw(pad, "s");
        } else if (v < (e.user + e.kernel + e.iowait) / 100 * 20) {
            colour_on(pad, 5);
            wprintw(pad, "w");
        } else {
            wprintw(pad, " ");
        }
        colour_off(pad);
    }
}

void plot_snap(WINDOW *pad, const longterm_figures &f) {
    snap_frame(pad);
    for (int k = 0; k < 72; k++) snap_column(pad, k);
    for (int r = 20; r >= 1; r--) mvwprintw(pad, r, next_cpu_snap + 6, "|");
    mvwprintw(pad, 21 - f.average / 5, next_cpu_snap + 6, "+");
    if (f.guide)
        for (int c = 6; c <= 77; c++) mvwprintw(pad, 21 - 2 * f.guide, c, "+");
}

// The guide line is drawn once only: the key's request is taken here.
longterm_figures longterm_figures_now() {
    longterm_figures f{snap_average(), dotline};
    dotline = 0;
    return f;
}

void longterm_read(pass_state &ps) {
    // A reading made earlier in this pass was parsed by the section that made it.
    if (proc_read_pass(P_STAT)) proc_cpu();
    ps.longterm_read.note(loop);
}

void longterm_compute(pass_state &ps) {
    // Back from being off, the totals of q are older than the last pass.
    if (!ps.longterm_read.baseline) {
        cpu_shares s = shares_of(p->cpu_total, q->cpu_total);
        plot_save(s.user, s.sys, s.wait, s.idle);
    }
    longterm_figs = longterm_figures_now();
}

void longterm_panel(pass_state &ps) {
    plot_snap(padlong, longterm_figs);
    place_panel(padlong, 22, ps);
}

// The chart has no recording form: a recording takes its samples, and writes nothing.
void longterm_record(const pass_state &) {}
