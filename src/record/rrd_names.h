// Names of rrdtool data sources for columns added during a run.
#pragma once
#include <cstddef>
#include <initializer_list>

// A data source name rrdtool accepts (1 to 19 of [A-Za-z0-9_]) for the
// column numbered `column` (from 1) of a device: its name cut to 12
// characters, every other byte made '_', then "_", the number and `suffix`.
// The number keeps two devices whose names agree in those 12 apart.
void rrd_ds_name(char *out, size_t size, const char *device, int column, const char *suffix);
// The heartbeat given to such a data source: two intervals, at least 2 s.
int rrd_heartbeat();
// rrdtool keeps a fixed set of data sources per file: those of a column
// added during the run are added to its file before its first value,
// "rrdtool tune net.rrd DS:eth1_3r:GAUGE:20:U:U ...". Nothing is written in a
// comma-separated recording.
void rrd_add_sources(const char *rrd, std::initializer_list<const char *> sources);
