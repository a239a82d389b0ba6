// The order of the sections in a pass, and of the fixed header lines.
#pragma once
#include "control/pass.h"

struct section {
    const char *name;
    bool (*gate)();
    void (*run)(pass_state &ps);
};
extern const section sections[17];

// Writes the fixed header lines of the recording file, in their order.
void write_fixed_headers();
