#include "stats/storage/storage.h"

#include <cstdio>

#include "record/record.h"

// The storage sections have no collectors yet: no disk is found.
int disks = 0;

void proc_disk(double) {}
void load_dgroup(dsk_stat *) {}
void filesystem_section(pass_state &) {}
void disk_section(pass_state &) {}
void dgroup_section(pass_state &) {}
// The disk header block always ends with a line end; it also ends NETPACKET.
void disk_header() { fprintf(fp, "\n"); }
void jfs_header() {}
void jfs_load(int) {}
