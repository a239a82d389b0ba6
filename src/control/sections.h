// The order of the sections in a pass, and of the fixed header lines.
#pragma once
#include "core/pass.h"

// Every section takes the same three steps in a pass: `read` brings its
// kernel source into the snapshot p; `compute` turns p and q into this pass's
// figures (the only place a rate is taken); then one writer formats those
// figures: `panel` on the screen, `record` into the recording. Writers read
// no kernel file and change no snapshot or setting. A section whose steps are
// not yet apart has `run` instead, which does all three itself.
struct section {
    const char *name;
    bool (*gate)();
    void (*read)(pass_state &ps);
    void (*compute)(pass_state &ps);
    void (*panel)(pass_state &ps);
    void (*record)(const pass_state &ps);
    void (*run)(pass_state &ps);
};
extern const section sections[17];

// One pass of section s: its steps, and the writer of this mode.
void section_pass(const section &s, pass_state &ps);
// The section of that name (tests run one section by itself).
const section &section_named(const char *name);

// Writes the fixed header lines of the recording file, in their order.
void write_fixed_headers();
