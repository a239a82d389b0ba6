// Pieces of the filesystem section that tests run one by one.
#pragma once
#include "control/pass.h"
#include "stats/storage/storage.h"

// Size, free space and use of a filesystem, its blocks counted as 4 KB.
struct jfs_figures {
    float size_mb, free_mb, used;
};
jfs_figures jfs_figures_of(double blocks, double free);
// The panel shows no figures for these mount points.
bool jfs_not_real(const char *name);
// The recording has a column for this entry.
bool jfs_recorded(const struct jfs &j);
void jfs_panel(pass_state &ps);
void jfs_record();
void jfs_reset();
