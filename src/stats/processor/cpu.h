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

extern int cpus;
extern int max_cpus;
extern int stat8;

// Positions of the kernel counter lines in /proc/stat, fixed at first parse.
struct stat_positions {
    int intr_line = 0, ctxt_line = 0, btime_line = 0, proc_line = 0, run_line = 0, block_line = 0;
};

// Number of per-CPU lines that follow the total line.
int count_cpu_lines(const char *const *line, int lines);
// Converts the tick values after a cpu label; returns how many converted (at most 8).
int parse_cpu_values(const char *line, long long v[8]);
// One cpu line into a record, with `nvalues` 8 or 4 as `stat8` decides.
void parse_cpu_line(const char *line, int nvalues, cpu_stat *c);
void find_stat_positions(const char *const *line, int lines, int ncpus, stat_positions *pos);
void parse_stat_counters(const char *const *line, int lines, const stat_positions &pos,
                         cpu_stat *total);
void parse_uptime(const char *line, cpu_stat *total);
void parse_loadavg(const char *line, cpu_stat *total);

// Counts the CPUs from the cached /proc/stat (once, at start).
void cpu_count();
void proc_cpu();
void proc_kernel();
// Forgets the first-parse state (tests run several starts in one process).
void proc_cpu_reset();
