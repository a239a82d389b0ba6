// The offline chart report of one recording: a single HTML file with the
// charting library, the styles and the data inlined.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "report/recording.h"

namespace report {

struct series {
    std::string label;
    std::vector<double> data; // one value per snapshot of the time axis, NaN for none
    bool right = false;       // drawn against the second axis
    std::string entity;       // the disk it belongs to, where the reader picks disks
    bool shown = true;        // drawn when the page opens
};

struct chart {
    int seq = 0; // place in the report
    std::string id;
    std::string section;
    std::string title;
    std::string unit;
    std::string unit_right; // the second axis' unit, empty when there is none
    bool stacked = false;
    std::string entity; // the interface the whole chart belongs to, where the reader picks them
    bool shown = true;  // drawn when the page opens
    std::vector<series> lines;
};

// A line of text in a section, in place of a chart that would show nothing.
struct note {
    int seq = 0;
    std::string section;
    std::string text;
};

// The disks or interfaces of a section, for the reader to pick from. Those
// that never moved are folded away; the page opens with the shown ones drawn.
struct pick {
    std::string name;
    bool moved = false;
    bool shown = false;
};
struct picker {
    std::string section;
    std::string noun; // "disks", "interfaces"
    std::vector<pick> entries;
};

// One row per CPU or disk, one column per snapshot; values 0-100, 255 where
// the snapshot has no value.
struct heat_map {
    int seq = 0;
    std::string id;
    std::string section;
    std::string title;
    std::vector<std::string> rows;
    std::vector<unsigned char> cells; // rows.size() x columns, row after row
};

struct busy_process {
    int pid = 0;
    std::string command;
    std::string full_command;
    double cpu_sum = 0, cpu_peak = 0;
    int seen = 0;
};

// One line of the summary: a resource's figures over the run.
struct summary_row {
    std::string resource; // "CPU", "Disk sda", ...
    std::string measure;  // "busy (user + system)", with its unit
    double min = NAN, mean = NAN, p95 = NAN, max = NAN;
    double max_time = NAN; // when the maximum was first reached
    size_t count = 0;      // snapshots with a value
};

// A moment of the run where one resource stood highest.
struct worst_moment {
    std::string what; // "CPU busy %", "Disk busy % (sdb)", "Run queue"
    double value = 0;
    double time = 0;
};

// The figures of values (NaN left out); the 95th percentile by nearest rank.
summary_row summarize(const std::string &resource, const std::string &measure,
                      const std::vector<double> &v, const std::vector<double> &times);

struct report_data {
    std::vector<int> snaps; // slots of the snapshots on the time axis
    std::vector<double>
        times; // their times, seconds since the epoch (UTC where the recording says)
    std::vector<double> starts; // where the interval each one measured begins
    bool zone_known = false;    // times are UTC and zone_offset is the recording's own
    long zone_offset = 0;       // seconds east of UTC
    std::vector<chart> charts;
    std::vector<heat_map> heats;
    std::vector<note> notes;
    std::vector<picker> pickers;
    std::vector<busy_process> busiest;
    std::vector<summary_row> summary;
    std::vector<worst_moment> worst;
};

// The charts of every statistic the recording holds.
report_data build_report(const recording &rec);
void write_html(const recording &rec, const report_data &data, FILE *out);

// Helpers shared with the tests.
std::string json_string(const std::string &s);
std::string html_escape(const std::string &s);
std::string base64(const std::vector<unsigned char> &bytes);
std::string short_number(double v); // shortest text that reads back the same value

} // namespace report
