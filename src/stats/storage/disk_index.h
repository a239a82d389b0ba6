// Matching the devices of two readings by name. /proc/diskstats lists only
// devices that were used, so a device's first I/O inserts it into the list
// and moves every later device: positions mean nothing between readings.
#pragma once
#include <vector>

#include "stats/storage/storage.h"

// An index from device name to table position, built once per reading.
// Its slots are sized once for the table and reused, so building allocates
// nothing in a steady run.
struct name_index {
    std::vector<int> slot; // table position, or -1 for an empty slot
    void build(const dsk_stat *table, int n);
    // The first position whose whole name (disk_key) is `name`, or -1.
    int find(const dsk_stat *table, const char *name) const;
};

// Around each reading of the counters into p's table: q is made to hold the
// last reading, and afterwards the two are matched.
void disk_before_read();
void disk_after_read();
// The recording columns come from this table (the first reading).
void disk_set_columns(const dsk_stat *table, int n);
// The file readers' streams are closed and the source is chosen again.
void storage_files_reset();
void storage_index_reset();
