// The order of the sections in a pass, and of the fixed header lines.
#pragma once
#include <span>

#include "core/pass.h"

class metric_sink;
namespace report {
struct recording;
}

// Every section takes the same three steps in a pass: `read` brings its
// kernel source into the snapshot p; `compute` turns p and q into this pass's
// figures (the only place a rate is taken); then one writer formats those
// figures: `panel` on the screen, `record` into the recording, `metrics`
// into the live figures. Writers read no kernel file and change no snapshot
// or setting. A step a section does not take is null; the table names the
// steps, so a new step is one member here.
struct section {
    const char *name = nullptr;
    bool (*gate)() = nullptr;
    void (*read)(pass_state &ps) = nullptr;
    void (*compute)(pass_state &ps) = nullptr;
    void (*panel)(pass_state &ps) = nullptr;
    void (*record)(const pass_state &ps) = nullptr;
    void (*metrics)(const pass_state &ps, metric_sink &out) = nullptr;
    // In a replay, in place of read and compute: the figures from the
    // recorded lines of the snapshot in `slot`. Null when they are filled;
    // otherwise the one line the panel shows instead (the recording does not
    // hold its figures).
    const char *(*replay)(const report::recording &rec, int slot, pass_state &ps) = nullptr;
};

// The writers a pass runs: the screen's, the recording's, and the live
// figures' when an endpoint or a pusher asks for them (any of the three, or
// none: a section is still read and computed for the others).
struct pass_writers {
    bool panel = false;
    bool record = false;
    metric_sink *metrics = nullptr;
};
// Every section, in the order of a pass.
extern const std::span<const section> sections;

// One pass of section s: its steps, and the writers asked for.
void section_pass(const section &s, pass_state &ps, const pass_writers &w);
// The same with the writers of this mode and no live figures.
void section_pass(const section &s, pass_state &ps);
// The writers of this mode: the panel on the screen, else the recording;
// the live figures into `metrics` when they are wanted.
pass_writers mode_writers(metric_sink *metrics);
// The section of that name (tests run one section by itself).
const section &section_named(const char *name);

// Writes the fixed header lines of the recording file, in their order.
void write_fixed_headers();
