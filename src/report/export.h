// The samples of a recording for time-series databases: OpenMetrics text and
// InfluxDB line protocol. Both are written from one list of measurements.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "report/recording.h"

namespace report {

// How a family's values come from the recording.
enum class source {
    value,     // as recorded, times scale
    level,     // as recorded, times scale; below zero marks a value that could not be read
    share,     // a percentage: values outside 0-100 mark a failed reading; times scale
    growth,    // recorded as the growth over the interval: per second of it, times scale
    ticks,     // ticks of one mode over the interval: its share of the row's ticks
    pool_idle, // timebase ticks of the shared pool's idle time: idle processors
};

// One family of the exports. The OpenMetrics family is measurement_field, a
// gauge whose name ends in its unit; the InfluxDB point is the measurement
// with the field. A live exposition serves the same names from this table.
struct family {
    const char *measurement;
    const char *field;
    const char *type;   // "gauge": every family is a level or a rate over the interval
    const char *unit;   // OpenMetrics unit, the end of the name; "" for a pure number
    const char *labels; // beside host
    const char *help;
    const char *tag; // the recording's section: "CPU" stands for CPU_ALL and CPU01..., "CPUTICKS",
                     // "DISK"/"DG" for their five kinds, "NET", "NFS", "TOP"; else the tag itself
    const char *column; // the recording's column, or its kind within the section
    double scale;
    source from;
    std::string name() const { return std::string(measurement) + "_" + field; }
};

// Every family, in the order of the exports.
extern const std::vector<family> families;

struct field_ref {
    const family *fam = nullptr;
    const table *t = nullptr;
    size_t col = 0;
};

struct entity {
    std::vector<std::pair<std::string, std::string>> labels; // after host
    std::vector<field_ref> fields;
};

struct measurement {
    std::string name;
    std::vector<entity> entities;
};

struct export_model {
    std::string host;
    std::vector<int> snaps;    // slots, in snapshot order
    std::vector<double> times; // seconds since the epoch, to the microsecond where recorded
    std::vector<measurement> measurements;
    std::deque<table> own; // tables made for the export (the processes)
};

export_model build_export(const recording &rec);
void write_openmetrics(const export_model &m, FILE *out);
void write_influx(const export_model &m, FILE *out);

} // namespace report
