// The samples of one pass for time-series databases, collected from the
// sections' metrics writers, and the texts made of them: OpenMetrics,
// Prometheus 0.0.4 and InfluxDB line protocol. Every sample belongs to a
// family of report::families, so the live series are named, labelled and
// scaled as zolt-report exports the same recording line.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "report/families.h"

using metric_labels = std::vector<std::pair<std::string, std::string>>;

class metric_sink {
  public:
    // A family by its full name ("zolt_mem_free_bytes") or by the recording's
    // tag and column ("MEM", "memfree"); asking for one the table lacks is a
    // fault of the caller (abort).
    static const report::family &family(const char *name);
    static const report::family &family(const char *tag, const char *column);

    // A sample of `fam` for the labels beside host. `figure` is in the unit
    // the recording's column has (MB, KB/s, percent...) and, for a family
    // taken as the growth over the interval, already per second of it; the
    // family's scale makes the base unit. A figure that does not exist is left
    // out: not a number, a level below zero, a share outside 0-100.
    void add(const report::family &fam, const metric_labels &labels, double figure);
    // The same with the figure as the recording writes it (printf format
    // `fmt`, e.g. "%.1f"), so the live value is the exported one.
    void add_as(const report::family &fam, const metric_labels &labels, const char *fmt,
                double figure);

    struct sample {
        metric_labels labels;
        double value;
    };
    // The samples of a family, in the order added.
    const std::vector<sample> &samples(const report::family &fam) const;
    size_t size() const;
    void clear();

    // The texts, with host (when not empty) as the first label of each
    // sample. OpenMetrics gives # TYPE, # UNIT and # HELP of each family that
    // has a sample and ends in # EOF; Prometheus 0.0.4 has no # UNIT; Influx
    // gives one line per measurement and label set, stamped with `time`
    // (seconds and microseconds of the pass's wall-clock reading) in ns.
    std::string openmetrics(const std::string &host) const;
    std::string prometheus(const std::string &host) const;
    std::string influx(const std::string &host, long long secs, long micros) const;

  private:
    std::vector<std::vector<sample>> by_family; // per entry of report::families
    size_t count = 0;
};

// A label value of the OpenMetrics and Prometheus texts: backslash, double
// quote and line feed escaped; any other control byte becomes '_'.
std::string metric_label_escape(const std::string &s);
// A measurement, tag key or tag value of the line protocol: comma, space,
// '=' and backslash escaped; a line end or other control byte becomes '_'.
std::string influx_tag_escape(const std::string &s);
// The shortest text that reads back as v.
std::string metric_number(double v);
