// Values of one pass of the sampling loop, handed to every section.
#pragma once
#include <ctime>
#include <sys/time.h>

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
    int smp_first_time = 1;
    int lpar_first_time = 1;
    int vm_first_time = 1;
    int nfs_first_time = 1;
    int proc_first_time = 1;
    // The processor sections; the partition file has no start-up reading.
    reading_mark smp_read, longterm_read, kernel_read, lpar_read{-1};
};
