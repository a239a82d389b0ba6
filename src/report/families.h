// The metric families of zolt's figures for time-series databases: their
// names, units and help, and the recording columns they come from. The
// exports of zolt-report and zolt's live figures share this one table.
#pragma once

#include <string>
#include <vector>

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

} // namespace report
