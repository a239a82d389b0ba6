// Pieces of the disk-group section that tests run one by one.
#pragma once
#include "core/pass.h"
#include "stats/storage/storage.h"

// One group's figures over the interval.
group_figures group_of(int g, double elapsed);
void dgroup_reset();
