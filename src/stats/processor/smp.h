// CPU utilisation: shares of the last interval, bars with peaks, records.
#pragma once
#include "screen/screen.h"
#include "stats/processor/processor.h"

// The border drawn above and below the bars.
extern char cpu_line[52];

// Difference of two cumulative counters, as the kernel's 32-bit tick count.
int tick_delta(long long now, long long then);
// Shares of user (with nice), system, wait and idle; all 0 when no tick passed.
cpu_shares shares_of(const cpu_stat &now, const cpu_stat &then);
// The tick deltas of a record; all 0 for a CPU offline at either reading.
cpu_ticks ticks_of(const cpu_stat &now, const cpu_stat &then);
// Truncates toward zero, held within the range of int.
int trunc_int(double x);

// A row's peak rises to the busy share its bar can show.
void smp_peak(int cpu_no, const cpu_shares &s);
// One percentage row of the panel, or its CPU line (CPU01, CPU_ALL) of a
// comma-separated recording.
void draw_shares(WINDOW *pad, int cpu_no, int row, const cpu_shares &s);
void record_shares(int cpu_no, const cpu_shares &s);
// One raw tick row of the panel, or its CPUTICKS line with the header lines
// at their first use.
void draw_ticks(WINDOW *pad, int cpu_no, int row, const cpu_ticks &t);
void record_ticks(int cpu_no, const cpu_ticks &t);

// One row as the section shows it: the peak, then the bar (screen) or the
// CPU line (file); and one raw tick row (screen) or CPUTICKS line (file).
void plot_smp(WINDOW *pad, int cpu_no, int row, double user, double kernel, double iowait,
              double idle);
void save_smp(WINDOW *pad, int cpu_no, int row, long user, long kernel, long iowait, long idle,
              long nice, long irq, long softirq, long steal);
// The raw tick header lines are due again (tests run several recordings).
void save_smp_reset();
