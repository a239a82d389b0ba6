// Pieces of the filesystem section that tests run one by one.
#pragma once
#include "core/pass.h"
#include "stats/storage/storage.h"

// Size, free space and use from the block counts, each block counted as 4 KB.
jfs_figures jfs_figures_of(double blocks, double free);
// The panel shows no figures for these mount points.
bool jfs_not_real(const char *name);
// The recording has a column for this entry.
bool jfs_recorded(const struct jfs &j);
void jfs_reset();
