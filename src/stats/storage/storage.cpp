#include "stats/storage/storage.h"

// The storage sections have no collectors yet: no disk is found.
int disks = 0;

void proc_disk(double) {}
void load_dgroup(dsk_stat *) {}
void filesystem_section(pass_state &) {}
void disk_section(pass_state &) {}
void dgroup_section(pass_state &) {}
void disk_header() {}
void jfs_header() {}
void jfs_load(int) {}
