// Pieces of the disk-group section that tests run one by one.
#pragma once
#include "control/pass.h"

// One group's figures over the interval.
struct group_figures {
    double busy_sum; // summed busy % of the members
    double avg_busy, read, write, xfers;
    double size; // KB per transfer, for the recording
};
group_figures group_of(int g, double elapsed);
void dgroup_panel(pass_state &ps);
void dgroup_record(const pass_state &ps);
void dgroup_reset();
