// The samples of a recording for time-series databases: OpenMetrics text and
// InfluxDB line protocol. Both are written from one list of measurements.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "report/families.h"
#include "report/recording.h"

namespace report {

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
