// Disks, disk groups and filesystems.
#pragma once
#include "control/pass.h"

// Filled by the disk collectors when that domain is built. They must never
// write more than `diskmax` entries (which may be 0 or below).
struct dsk_stat {};

extern int disks;

// Start-up: one reading of the disk counters with no elapsed time.
void proc_disk(double elapsed);
void load_dgroup(dsk_stat *dk);
void filesystem_section(pass_state &ps);
void disk_section(pass_state &ps);
void dgroup_section(pass_state &ps);
void disk_header();
void jfs_header();
// Loads the filesystem table when `load` is set, releases it otherwise.
void jfs_load(int load);
