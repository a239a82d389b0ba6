// The two snapshot buffers: `p` is filled in this pass, `q` holds the last one.
#pragma once
#include <ctime>
#include <sys/time.h>

#include "stats/memory/memory.h"
#include "stats/network/network.h"
#include "stats/pressure/pressure.h"
#include "stats/processes/processes.h"
#include "stats/processor/cpu.h"
#include "stats/storage/storage.h"

struct data {
    dsk_stat *dk;
    cpu_stat cpu_total;
    cpu_stat *cpuN; // max_cpus entries, allocated at start
    mem_stat mem;
    vm_stat vm;
    nfs_stat nfs;
    net_stat ifnets[32];
    psi_stat psi;
    struct timeval tv; // wall-clock time of the reading, for the recorded times
    double time;       // monotonic seconds of the reading, for the intervals
    procsinfo *procs;
    int nprocs;
};

extern data database[2];
extern data *p;
extern data *q;
extern int flash_on;
extern int loop;
extern time_t timer;

extern double *cpu_peak;       // max_cpus + 1 entries, 0 = total
extern double *disk_busy_peak; // diskmax entries
extern double *disk_rate_peak;
extern double net_read_peak[32];
extern double net_write_peak[32];
extern topper *topper_table;

void switcher();
// Stamps p->tv with the wall clock and returns the monotonic time.
double doubletime();
// Puts the buffers back to their start state (tests run several starts).
void snapshot_reset();
