// Values of one pass of the sampling loop, handed to every section.
#pragma once
#include <ctime>
#include <sys/time.h>

#include "record/line.h"

// When a section last read its kernel source. A rate is only taken between
// the readings of two passes in a row: q then holds the earlier reading and
// `elapsed` is the time between the two. A section's first reading after it
// was switched off, or after a reading that failed, is a baseline: no rate.
struct reading_mark {
    int last = 0;          // pass of the last good reading; 0 is the start-up one
    bool baseline = false; // this pass's reading has nothing to take rates from

    // A good reading in pass `now`.
    void note(int now) {
        baseline = last != now - 1;
        last = now;
    }
    // A reading that failed in this pass: no rate now, and the next good
    // reading is a baseline.
    void failed() {
        baseline = true;
        last = -1;
    }
};

struct pass_state {
    double elapsed = 0;      // seconds between the previous snapshot and this one
    struct tm tim = {};      // local time of `timer`
    struct timeval now = {}; // wall-clock time of this snapshot's reading
    int x = 0;               // running screen row
    // The processor sections. The start-up reading holds the CPU total but
    // no per-CPU records, and none of the partition file.
    reading_mark smp_read{-1}, longterm_read, kernel_read, lpar_read{-1};
    // The partition panel's first rate of the run waits one pass.
    first_use lpar_wait;
    // The virtual memory section; /proc/vmstat has no start-up reading either.
    reading_mark vm_read{-1};
    // The disks; start-up takes their first reading.
    reading_mark disk_read;
    // The process table of the top section; read first in the first pass.
    reading_mark procs_read{-1};
    // The network interfaces, and the four NFS counter sets (no start-up reading).
    reading_mark net_read, nfs_read[4]{{-1}, {-1}, {-1}, {-1}};
    // The four pressure files, each on its own (no start-up reading).
    reading_mark psi_read[4]{{-1}, {-1}, {-1}, {-1}};
};
