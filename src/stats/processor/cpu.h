// CPU tick and kernel counters from /proc/stat, /proc/uptime and /proc/loadavg.
#pragma once
#include <vector>

struct cpu_stat {
    long long user; // user plus nice ticks
    long long sys;
    long long wait;
    long long idle;
    long long irq;
    long long softirq;
    long long steal;
    long long nice;
    long long intr; // the counters below are kept for the total only
    long long ctxt;
    long long btime;
    long long procs;
    long long running;
    long long blocked;
    float uptime;
    float idletime;
    float mins1;
    float mins5;
    float mins15;
};

// The four shares of one CPU's ticks over an interval, in percent.
struct cpu_shares {
    double user, sys, wait, idle;
};

extern int cpus;
extern int max_cpus;
extern int stat8;

// Number of per-CPU lines that follow the total line.
int count_cpu_lines(const char *const *line, int lines);
// Converts the tick values after a cpu label; returns how many converted (at most 8).
int parse_cpu_values(const char *line, long long v[8]);
// One cpu line into a record, with `nvalues` 8 or 4 as `stat8` decides.
void parse_cpu_line(const char *line, int nvalues, cpu_stat *c);
// The kernel counters, each from the line that starts with its key wherever it
// stands (lines shift when CPUs go offline or come online); -1 when absent.
void parse_stat_counters(const char *const *line, int lines, cpu_stat *total);
// The number of a per-CPU label ("cpu12" gives 12); -1 for any other line.
int cpu_label(const char *line);
// A CPU slot whose label is not in the reading: its ticks are -1.
void mark_absent(cpu_stat *c);
bool is_absent(const cpu_stat &c);
void parse_uptime(const char *line, cpu_stat *total);
void parse_loadavg(const char *line, cpu_stat *total);

// Counts the CPUs from the cached /proc/stat (once, at start). Slot n is the
// n-th CPU line of that reading; later readings find each slot by its label.
void cpu_count();
void proc_cpu();
void proc_kernel();
// Forgets the first-parse state (tests run several starts in one process).
void proc_cpu_reset();
