#include "core/snapshot.h"

#include "kernel/system.h"

data database[2];
data *p;
data *q;
static int which = 1;
int flash_on = 0;
int loop = 0;
time_t timer;
double *cpu_peak;
double *disk_busy_peak;
double *disk_rate_peak;
double net_read_peak[32];
double net_write_peak[32];
topper *topper_table;

void switcher() {
    if (which) {
        p = &database[0];
        q = &database[1];
        which = 0;
    } else {
        p = &database[1];
        q = &database[0];
        which = 1;
    }
    flash_on = !flash_on;
}

double doubletime() {
    sys_now(&p->tv);
    return sys_mono();
}

void snapshot_reset() {
    which = 1;
    flash_on = 0;
    loop = 0;
    p = q = nullptr;
}
