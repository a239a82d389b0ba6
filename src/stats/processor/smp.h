// CPU utilisation: shares of the last interval, bars with peaks, records.
#pragma once
#include "screen/screen.h"
#include "stats/processor/cpu.h"

// The border drawn above and below the bars.
extern char cpu_line[52];

// The four shares of one CPU's ticks over the interval, in percent.
struct cpu_shares {
    double user, sys, wait, idle;
};

// Difference of two cumulative counters, as the kernel's 32-bit tick count.
int tick_delta(long long now, long long then);
// Shares of user (with nice), system, wait and idle; all 0 when no tick passed.
cpu_shares shares_of(const cpu_stat &now, const cpu_stat &then);
// Truncates toward zero, held within the range of int.
int trunc_int(double x);

// One percentage row: the peak, then the bar (screen) or the CPU line (file).
void plot_smp(WINDOW *pad, int cpu_no, int row, double user, double kernel, double iowait,
              double idle);
// One raw tick row (screen) or CPUTICKS line (file).
void save_smp(WINDOW *pad, int cpu_no, int row, long user, long kernel, long iowait, long idle,
              long nice, long irq, long softirq, long steal);
// The CPU line of the verbose checks, from the total's ticks.
void verbose_cpu(const cpu_stat &now, const cpu_stat &then);
// The raw tick header lines are due again (tests run several recordings).
void save_smp_reset();
