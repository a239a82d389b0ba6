#include <gtest/gtest.h>

#include <string>

#include "metrics/sink.h"

namespace {

const report::family &net_read() { return metric_sink::family("NET", "-read-KB/s"); }

// Names from outside, each as a label value in both exposition texts and as
// an Influx tag: no byte of theirs may end a line, close a label or add a tag.
TEST(MetricSink, NamesFromOutsideCannotBreakALineOrALabel) {
    struct name_case {
        const char *raw, *label, *tag;
    };
    const name_case cases[] = {
        {"eth0", "eth0", "eth0"}, {"a\"b", "a\\\"b", "a\"b"},   {"a\\b", "a\\\\b", "a\\\\b"},
        {"a\nb", "a\\nb", "a_b"}, {"a,b", "a,b", "a\\,b"},      {"a b", "a b", "a\\ b"},
        {"a=b", "a=b", "a\\=b"},  {"a\rb\x1b", "a_b_", "a_b_"},
    };
    for (const name_case &c : cases) {
        metric_sink s;
        s.add(net_read(), {{"interface", c.raw}}, 2.0);
        std::string series = std::string("zolt_net_read_bytes_per_second{host=\"h\",interface=\"") +
                             c.label + "\"} 2048\n";
        EXPECT_EQ(s.openmetrics("h"), "# TYPE zolt_net_read_bytes_per_second gauge\n"
                                      "# UNIT zolt_net_read_bytes_per_second bytes_per_second\n"
                                      "# HELP zolt_net_read_bytes_per_second Bytes received per "
                                      "second.\n" +
                                          series + "# EOF\n")
            << c.raw;
        EXPECT_EQ(s.prometheus("h"), "# TYPE zolt_net_read_bytes_per_second gauge\n"
                                     "# HELP zolt_net_read_bytes_per_second Bytes received per "
                                     "second.\n" +
                                         series)
            << c.raw;
        EXPECT_EQ(s.influx("h", 1204725905, 250), std::string("zolt_net,host=h,interface=") +
                                                      c.tag +
                                                      " read_bytes_per_second=2048 "
                                                      "1204725905000250000\n")
            << c.raw;
    }
}

// A family without a sample is left out of every text; the OpenMetrics text
// still ends in # EOF.
TEST(MetricSink, NoSampleNoFamily) {
    metric_sink s;
    EXPECT_EQ(s.openmetrics("h"), "# EOF\n");
    EXPECT_EQ(s.prometheus("h"), "");
    EXPECT_EQ(s.influx("h", 1, 0), "");
    s.add(net_read(), {{"interface", "lo"}}, 1);
    s.clear();
    EXPECT_EQ(s.openmetrics(""), "# EOF\n");
    EXPECT_EQ(s.size(), 0u);
}

// Figures that do not exist are left out, never 0; the others take the
// family's scale to base units, to the exports' fifteen digits.
TEST(MetricSink, FiguresThatDoNotExistAreLeftOut) {
    struct figure_case {
        const char *tag, *column;
        double figure;
        const char *served; // "" for none
    };
    const figure_case cases[] = {
        {"MEM", "memfree", 1.5, "1572864"},   {"MEM", "memfree", 0.0, "0"},
        {"MEM", "memfree", -1.0, ""}, // a key the file lacks
        {"MEM", "memfree", -0.0, ""}, // -1 KB in MB
        {"CPU", "User%", 70.2, "0.702"},      {"CPU", "User%", 100.0, "1"},
        {"CPU", "User%", 0.0, "0"},           {"CPU", "User%", 100.5, ""},
        {"CPU", "User%", -0.1, ""},           {"DISK", "DISKBUSY", 101.0, ""},
        {"VM", "pgfault", -3.0, ""}, // a counter that went back
        {"VM", "pgfault", 12.5, "12.5"},      {"NET", "-read-KB/s", 1.0 / 0.0, ""},
        {"NET", "-read-KB/s", 0.0 / 0.0, ""},
    };
    for (const figure_case &c : cases) {
        metric_sink s;
        const report::family &f = metric_sink::family(c.tag, c.column);
        s.add(f, {}, c.figure);
        std::string want = *c.served ? f.name() + " " + c.served + "\n" : "";
        std::string text = s.prometheus("");
        std::string got = text.empty() ? "" : text.substr(text.rfind("# HELP"));
        got = got.empty() ? "" : got.substr(got.find('\n') + 1);
        EXPECT_EQ(got, want) << c.tag << " " << c.column << " " << c.figure;
    }
}

// The figure as the recording writes it: the live value is the exported one.
TEST(MetricSink, FigureAsRecorded) {
    metric_sink s;
    s.add_as(metric_sink::family("CPU", "User%"), {{"cpu", "all"}}, "%.1f", 23.04);
    s.add_as(metric_sink::family("CPU", "User%"), {{"cpu", "1"}}, "%.1f", 92.57);
    EXPECT_EQ(s.prometheus("").substr(s.prometheus("").find("\nzolt") + 1),
              "zolt_cpu_user_ratio{cpu=\"all\"} 0.23\nzolt_cpu_user_ratio{cpu=\"1\"} 0.926\n");
    // A format with a width pads with blanks: the figure is still read.
    s.add_as(metric_sink::family("LPAR", "PhysicalCPU"), {}, "%9.6f", 1.8600154);
    ASSERT_EQ(s.samples(metric_sink::family("LPAR", "PhysicalCPU")).size(), 1u);
    EXPECT_EQ(s.samples(metric_sink::family("LPAR", "PhysicalCPU"))[0].value, 1.860015);
}

// One Influx point per measurement and label set, its fields in the table's
// order; OpenMetrics lists each family's samples together.
TEST(MetricSink, InfluxPointsGatherTheFieldsOfOneSeries) {
    metric_sink s;
    for (const char *name : {"lo", "eth0"}) {
        s.add(metric_sink::family("NET", "-read-KB/s"), {{"interface", name}}, 1);
        s.add(metric_sink::family("NETPACKET", "-read/s"), {{"interface", name}}, 3);
    }
    s.add(metric_sink::family("MEM", "memfree"), {}, 1);
    EXPECT_EQ(s.influx("alpha", 1204725905, 0),
              "zolt_mem,host=alpha free_bytes=1048576 1204725905000000000\n"
              "zolt_net,host=alpha,interface=lo read_bytes_per_second=1024,"
              "read_packets_per_second=3 1204725905000000000\n"
              "zolt_net,host=alpha,interface=eth0 read_bytes_per_second=1024,"
              "read_packets_per_second=3 1204725905000000000\n");
}

TEST(MetricSink, FamiliesByNameOrColumn) {
    EXPECT_EQ(&metric_sink::family("zolt_disk_busy_ratio"),
              &metric_sink::family("DISK", "DISKBUSY"));
    EXPECT_DEATH(metric_sink::family("zolt_no_such_family"), "no metric family");
}

} // namespace
