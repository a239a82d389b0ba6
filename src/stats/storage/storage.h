// Disks, disk groups and filesystems.
#pragma once
#include <cstdio>
#include <string_view>
#include <vector>

#include "core/pass.h"

class metric_sink;

// One device's counters, each in 64 bits on every build (see kernel/counter.h).
struct dsk_stat {
    char dk_name[32];
    int dk_major;
    int dk_minor;
    long long dk_noinfo;
    unsigned long long dk_reads;
    unsigned long long dk_rmerge;
    unsigned long long dk_rmsec;
    unsigned long long dk_rkb;
    unsigned long long dk_writes;
    unsigned long long dk_wmerge;
    unsigned long long dk_wmsec;
    unsigned long long dk_wkb;
    unsigned long long dk_xfers;
    unsigned long long dk_bsize;
    unsigned long long dk_time;
    unsigned long long dk_inflight;
    unsigned long long dk_11;
    unsigned long long dk_partition;
    unsigned long long dk_blocks;
    unsigned long long dk_use;
    unsigned long long dk_aveq;
    // The kernel's milliseconds doing I/O, before dk_time cuts them to
    // hundredths: the busy time across a wrap of that counter comes from it.
    unsigned long long dk_io_ms;
    // The whole kernel name when dk_name holds only its first 31 characters,
    // else null: devices are told apart by their whole names.
    const char *dk_kname;
};

// The name that tells a device apart from every other one.
inline const char *disk_key(const dsk_stat &d) { return d.dk_kname ? d.dk_kname : d.dk_name; }

extern int disks;
// 0 not chosen yet, 1 the disk_io line of /proc/stat, 2 /proc/diskstats,
// 3 /proc/partitions.
extern int disk_mode;
// The highest disk number drawn on the busy map so far.
extern int mapmax;

// Reads the counters of the chosen source into p's table; the first call
// chooses the source. False when a disk_io line is malformed: the run must
// end (status 7).
bool proc_disk(double elapsed);
void proc_diskstats(double elapsed);
void proc_partitions(double elapsed);
bool proc_disk_io(double elapsed);
// The next blank followed by "(" in a disk_io line, or null.
char *proc_find_sb(char *p);
// The tag suffix of the recording group that starts at disk position i.
const char *dskgrp(int i);

// The readers' scans, on lines and whole texts of the kernel's files. A reader
// fills at most `max` entries (none when max is 0 or below) and returns
// the number filled.
// One diskstats line into d (cleared first, derived fields computed);
// returns the number of items the scan converted.
int diskstats_line(const char *line, dsk_stat &d);
int diskstats_read(std::string_view text, dsk_stat *table, int max);
// One /proc/partitions line after its two heading lines.
void partitions_line(char *line, dsk_stat &d);
int partitions_read(std::string_view text, dsk_stat *table, int max);
// The tuples of a disk_io line; -1 for a tuple without its seven numbers.
int disk_io_parse(char *line, dsk_stat *table, int max);
// Kilobytes from sectors, transfers and the bytes per transfer.
void disk_derive(dsk_stat &d);

// Rates of one device over the interval.
struct disk_rates {
    double busy, read, write, xfers;
    unsigned long long size; // KB per transfer
};
// The growth of a counter across a wrap at `range`; 0 when it went backwards
// otherwise (a reset).
unsigned long long disk_delta(unsigned long long now, unsigned long long then,
                              unsigned long long range = 1ULL << 32);
// The growth of a kilobyte count: halved sectors, which wrap at 2^31.
unsigned long long disk_kb_delta(unsigned long long now, unsigned long long then);
// Transfers made of reads and writes grow as the two counters do.
unsigned long long disk_xfers_delta(const dsk_stat &now, const dsk_stat &then);
// Busy hundredths of a second; across a wrap of the kernel's milliseconds as
// a counter that never wraps would give them.
unsigned long long disk_busy_delta(const dsk_stat &now, const dsk_stat &then);
// `then` null: the device has no earlier reading (zeros).
disk_rates rates_of(const dsk_stat &now, const dsk_stat *then, double elapsed);

// Matches the devices of one reading with those of the one before, by name.
// prev_of(i): the position in the previous table of the device at position i
// of the current one, or -1 (a new device, or no usable earlier reading).
// column_at(c): the current position of the recording column c (the devices
// of the first reading), or -1 when the device is no longer listed.
void disk_match(const dsk_stat *now, int n_now, const dsk_stat *then, int n_then);
int prev_of(int i);
int column_at(int c);
// The recording columns: the devices of the first reading, in its order,
// then those first seen later, each added at the end.
int disk_columns();
// Adds the device at position i of p's table as the last column; returns it.
int disk_add_column(int i);
const char *column_name(int c);
// The column of a device by its whole name (disk_key), or -1.
int column_of(const char *name);
// As column_of, or failing that by the name as recorded (cut at 31
// characters): a disk-group file may name a device either way.
int column_named(const char *name);
// A device of the current table as matched this pass (then may be null).
const dsk_stat *disk_then(int i);
// Whether this reading is a baseline (the pass's reading_mark says): then no
// device has an earlier reading to take rates from.
void disk_baseline(bool baseline);
// Puts the domain back to its start state (tests run several starts).
void storage_reset();

// A device first seen after the header line, in the pass it came.
struct disk_arrival {
    int column;   // its new last column, or -1: no group has room
    int position; // its position in p's table
};

// The disk sections' figures of this pass.
struct disk_figures {
    // Per position of p's table (every device, shown or not).
    std::vector<disk_rates> rates;
    double top_busy = 0.0; // the busiest device, for the verbose check
    const char *top_name = "";
    // Recording only: the devices that came, in table order, the columns
    // whose device went, the groups that gained a column, and per column
    // its rates and whether the interval has a figure for it.
    std::vector<disk_arrival> arrivals;
    std::vector<int> gone;
    std::vector<char> group_grown;
    std::vector<disk_rates> column_rates;
    std::vector<char> column_has;
    // False in a replay: a recording holds no requests in flight.
    bool inflight_known = true;
};
extern disk_figures disk_figs;

// The disk-group section's figures: one entry per group.
struct group_figures {
    double busy_sum; // summed busy % of the members
    double avg_busy, read, write, xfers;
    double size; // KB per transfer, for the recording
};
extern std::vector<group_figures> dgroup_figs;

// A filesystem's figures: size, free space and use, its blocks counted as
// 4 KB; `got` 1 read, 0 statistics unreadable, -1 no blocks, and not read
// at all (-2) where no writer shows the entry.
struct jfs_figures {
    float size_mb, free_mb, used;
};
struct jfs_reading {
    int got = -2;
    double blocks = 0, free = 0;
    jfs_figures f = {0, 0, 0};
};
extern jfs_reading jfs_readings[128];

// The sections: each in its steps, and their header lines.
void disk_read(pass_state &ps);
void disk_compute(pass_state &ps);
void disk_panel(pass_state &ps);
void disk_record(const pass_state &ps);
void disk_metrics(const pass_state &ps, metric_sink &out);
void dgroup_compute(pass_state &ps);
void dgroup_panel(pass_state &ps);
void dgroup_record(const pass_state &ps);
void dgroup_metrics(const pass_state &ps, metric_sink &out);
void jfs_read(pass_state &ps);
void jfs_compute(pass_state &ps);
void jfs_panel(pass_state &ps);
void jfs_record(const pass_state &ps);
void jfs_metrics(const pass_state &ps, metric_sink &out);
void disk_header();
void jfs_header();

namespace report {
struct recording;
}
// The disk figures of one recorded snapshot.
const char *disk_replay(const report::recording &rec, int slot, pass_state &ps);
const char *dgroup_replay(const report::recording &rec, int slot, pass_state &ps);
const char *jfs_replay(const report::recording &rec, int slot, pass_state &ps);
// Loads the filesystem table when `load` is set, releases it otherwise.
void jfs_load(int load);

// Disk groups.
extern int dgroup_total_groups;
extern char *dgroup_name[64];
extern int dgroup_disks[64];
extern int *dgroup_data; // 64 rows of 512 recording columns, -1 when unused
extern int dgroup_total_disks;
// Copies the word at the start of in into out (at most 1023 characters) and
// returns where the next word begins.
const char *save_word(const char *in, char *out);
// Reads the disk-group file once; false when it cannot be opened (said on
// standard error): the run must end (status 9).
bool load_dgroup(dsk_stat *dk);
// The groups of an open disk-group file, its names matched against the
// recording columns (what load_dgroup does once the file is open).
void dgroup_read(FILE *f);
void list_dgroup(dsk_stat *dk);

// Filesystems.
struct jfs {
    char name[64];
    char device[64];
    char type[64];
    int fd;
    int mounted;
};
extern struct jfs jfs[128];
extern int jfses;
