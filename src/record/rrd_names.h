// Names of rrdtool data sources for columns added during a run.
#pragma once
#include <cstddef>

// A data source name rrdtool accepts (1 to 19 of [A-Za-z0-9_]) for the
// column numbered `column` (from 1) of a device: its name cut to 12
// characters, every other byte made '_', then "_", the number and `suffix`.
// The number keeps two devices whose names agree in those 12 apart.
void rrd_ds_name(char *out, size_t size, const char *device, int column, const char *suffix);
// The heartbeat given to such a data source: two intervals, at least 2 s.
int rrd_heartbeat();
// The command that adds the gauges `ds` (n of them, named as above, each
// with that heartbeat) to the rrdtool file `file` (without ".rrd"):
// "rrdtool tune diskbusy.rrd DS:dm_0_3:GAUGE:20:U:U".
void rrd_tune(const char *file, const char *const *ds, int n);
