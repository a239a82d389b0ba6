// Long-term CPU: a ring of the last 72 total samples drawn as a column chart.
#pragma once
#include "screen/screen.h"
#include "stats/processor/processor.h"

struct cpu_snap_entry {
    double user, kernel, iowait, idle; // percent
};

extern cpu_snap_entry cpu_snap[72];
extern int next_cpu_snap; // the slot the next sample goes to
extern int cpu_snap_all;  // 1 once all 72 slots hold samples

void plot_save(double user, double kernel, double iowait, double idle);
// Average busy percent (user plus system) of the samples held.
int snap_average();
// The chart of the ring and the figures into the long-term pad.
void plot_snap(WINDOW *pad, const longterm_figures &f);
// The figures of the ring as it is now, with the guide line a key asked for.
longterm_figures longterm_figures_now();
