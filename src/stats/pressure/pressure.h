// Pressure stall information: /proc/pressure/cpu, memory, io and irq.
#pragma once

#include "core/pass.h"

enum psi_resource : int { psi_cpu, psi_memory, psi_io, psi_irq, psi_resource_count };
enum psi_kind : int { psi_some, psi_full, psi_kind_count };
// "cpu", "memory", "io", "irq": the file names, and the recording's names.
extern const char *const psi_resource_names[psi_resource_count];
// "some", "full": the first word of a line.
extern const char *const psi_kind_names[psi_kind_count];
// Whether the kernel has that line at all: irq pressure is "full" only, for
// an interrupt stalls every task of its CPU at once.
constexpr bool psi_kind_exists(int resource, int kind) {
    return !(resource == psi_irq && kind == psi_some);
}

// One line of a pressure file: "some avg10=0.12 avg60=0.05 avg300=0.01 total=1234".
struct psi_line {
    bool present = false;                    // the file has this kind's line
    double avg10 = 0, avg60 = 0, avg300 = 0; // percent of the last 10, 60 and 300 s
    unsigned long long total = 0;            // microseconds stalled since boot
};
// One pressure file at one reading, each line kept under the kind it names.
struct psi_file {
    bool read = false; // the file was read at this reading
    psi_line line[psi_kind_count];
};
struct psi_stat {
    psi_file res[psi_resource_count];
};

// The lines of a pressure file's text, each by the kind its first word names
// (the first such line when there are several); a line that does not scan
// whole is left out, as a line the kernel does not have.
psi_file parse_pressure(const char *text);
// The microseconds stalled per second of `elapsed` between two readings of a
// total; false when the total went back (a reset) or elapsed is not positive.
bool pressure_rate(unsigned long long now, unsigned long long before, double elapsed,
                   double *us_per_second);

// One resource and kind in this pass.
struct psi_figure {
    bool present; // its line was read in this pass
    double avg10, avg60, avg300;
    bool has_rate;   // an interval is behind it: stall_us is known
    double stall_us; // microseconds stalled per second of the interval
};
// The pressure section's figures of this pass: what its writers show.
struct pressure_figures {
    bool any;                             // some pressure file was read in this pass
    bool file_absent[psi_resource_count]; // not there at all (an older kernel, psi=0)
    psi_figure fig[psi_resource_count][psi_kind_count];
    // Absences met for the first time in this pass, to be said once: every
    // file, one file, or one line of a file that is there.
    bool all_absent_new;
    bool file_absent_new[psi_resource_count];
    bool line_absent_new[psi_resource_count][psi_kind_count];
};
extern pressure_figures psi_figs;

// The pressure section: the four files into p, its figures, its writers.
void pressure_read(pass_state &ps);
void pressure_compute(pass_state &ps);
void pressure_panel(pass_state &ps);
void pressure_record(const pass_state &ps);
class metric_sink;
void pressure_metrics(const pass_state &ps, metric_sink &out);
namespace report {
struct recording;
}
// In a replay: the figures from the PSI line of the snapshot in `slot`.
const char *pressure_replay(const report::recording &rec, int slot, pass_state &ps);
// Forgets the absences said and the header written (tests run several starts).
void pressure_reset();
