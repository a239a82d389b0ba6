// The processor sections: long-term CPU, CPU utilisation, partition, kernel.
// Each reads its kernel source into p, computes this pass's figures from p
// and q, and draws or records only those figures.
#pragma once
#include <vector>

#include "core/pass.h"
#include "stats/processor/cpu.h"
#include "stats/processor/lpar.h"

class metric_sink;

// The tick deltas of one CPU (or of the total) over the interval.
struct cpu_ticks {
    long user; // without nice
    long sys, wait, idle, nice, irq, softirq, steal;
};

// One row of the CPU utilisation section.
struct cpu_row {
    cpu_shares shares;
    cpu_ticks ticks;
};

struct cpu_figures {
    // The panel has no interval behind the CPUs yet: it waits a pass.
    bool waiting = false;
    std::vector<cpu_row> cpu; // cpu[i]: the kernel's cpu i, CPU number i + 1
    cpu_row total = {};
    double busy = 0; // the total's user and system share, for the verbose check
};
extern cpu_figures cpu_figs;

// What the long-term chart shows besides its ring of samples (cpu_snap).
struct longterm_figures {
    int average = 0; // busy percent of the samples held
    int guide = 0;   // the guide line asked for by a key (6 to 9), or 0
};
extern longterm_figures longterm_figs;

// The hours of a time in seconds, split.
struct day_split {
    int days, hours, mins;
};

struct kernel_figures {
    long long running = 0;                // the run queue
    double ctxt = 0, forks = 0, intr = 0; // per second; -1.0 where a reading lacks the counter
    float mins1 = 0, mins5 = 0, mins15 = 0;
    day_split up = {}, idle = {};
    float busy = 0; // average CPU use since boot, percent
    // False in a replay: a recording holds no load, interrupts or times since boot.
    bool times_known = true;
};
extern kernel_figures kernel_figs;

// The last row of the partition panel.
enum class lpar_use { no_purr, waiting, rate };

struct lpar_figures {
    bool ok = false;       // the file was read in this pass
    lparcfg_info cfg = {}; // what it held
    lpar_use use = lpar_use::no_purr;
    double physical = 0; // processors' worth of purr time a second; 0 on a baseline
    bool pool_idle_known = false;
    double pool_idle = 0; // the pool's idle processors' worth
};
extern lpar_figures lpar_figs;

void longterm_read(pass_state &ps);
void longterm_compute(pass_state &ps);
void longterm_panel(pass_state &ps);
void longterm_record(const pass_state &ps);

void cpu_read(pass_state &ps);
void cpu_compute(pass_state &ps);
void cpu_panel(pass_state &ps);
void cpu_record(const pass_state &ps);
void cpu_metrics(const pass_state &ps, metric_sink &out);

void lpar_read(pass_state &ps);
void lpar_compute(pass_state &ps);
void lpar_panel(pass_state &ps);
void lpar_record(const pass_state &ps);
void lpar_metrics(const pass_state &ps, metric_sink &out);
// The figures of a reading of the partition file (ok: it was read).
lpar_figures lpar_figures_of(const lparcfg_info &l, bool ok, pass_state &ps);

namespace report {
struct recording;
}
// The CPUs of a recording's CPU lines; the figures of one recorded snapshot.
int replay_cpu_count(const report::recording &rec);
const char *cpu_replay(const report::recording &rec, int slot, pass_state &ps);
const char *longterm_replay(const report::recording &rec, int slot, pass_state &ps);
const char *kernel_replay(const report::recording &rec, int slot, pass_state &ps);
const char *lpar_replay(const report::recording &rec, int slot, pass_state &ps);
const char *resource_replay(const report::recording &rec, int slot, pass_state &ps);

void kernel_read(pass_state &ps);
void kernel_compute(pass_state &ps);
void kernel_panel(pass_state &ps);
void kernel_record(const pass_state &ps);
void kernel_metrics(const pass_state &ps, metric_sink &out);

// Fixed header lines of the recording file.
void cpu_header();  // one line per CPU, then CPU_ALL
void proc_header(); // PROC
void lpar_header(); // LPAR
// The partition time base is read again on first use.
void lpar_before_first_pass();

// Long-term CPU chart: the one-time guide line (keys 6 to 9) and the ring of
// samples that key 0 clears.
extern int dotline;
void snap_clear();
