#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "control/reset.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "record/line.h"
#include "record/rrd_names.h"
#include "support/support.h"

namespace {

struct Line : ::testing::Test {
    void SetUp() override {
        zolt_reset();
        loop = 7;
        timer = 1204725903;
        cfg.seconds = 10;
    }
    void TearDown() override { zolt_reset(); }
};

// Each kind of line in both forms of recording: the same calls give the
// comma-separated line and the rrdtool command.
TEST_F(Line, BothFormsFromTheSameCalls) {
    struct {
        void (*write)();
        const char *csv, *rrd;
    } const cases[] = {
        {[] {
             record_line l("MEM", "mem");
             l.add("%.1f", 1.0);
             l.none();
             l.add("%d", 3);
         },
         "MEM,T0007,1.0,,3\n", "rrdtool update mem.rrd 1204725903:1.0:U:3\n"},
        {[] {
             record_line l("NET", "net", line_trailing_comma);
             l.add("%.1f", 1.0);
             l.none();
             l.add("%.1f", 2.5);
         },
         "NET,T0007,1.0,,2.5,\n", "rrdtool update net.rrd 1204725903:1.0:U:2.5\n"},
        // Fields of the comma-separated form only, and a name from outside.
        {[] {
             record_line l("CPU_ALL", "cpu");
             l.add("%.1f", 9.0);
             l.csv("%s", "");
             l.csv("%d", 4);
             l.name("a,b\n\x1b");
         },
         "CPU_ALL,T0007,9.0,,4,a_b__\n", "rrdtool update cpu.rrd 1204725903:9.0\n"},
        // No rrdtool form: nothing in an rrdtool recording; or always this form.
        {[] {
             record_line l("CPUTICKS_ALL", nullptr);
             l.add("%d", 1);
         },
         "CPUTICKS_ALL,T0007,1\n", ""},
        {[] {
             record_line l("HUGEPAGES", nullptr, line_csv_always);
             l.add("%ld", 5L);
         },
         "HUGEPAGES,T0007,5\n", "HUGEPAGES,1204725903,5\n"},
        // No comma-separated form: a line of the rrdtool recording only.
        {[] {
             record_line l(nullptr, "cpu00");
             l.add("%.1f", 2.5);
         },
         "", "rrdtool update cpu00.rrd 1204725903:2.5\n"},
        {[] { record_note("disk %s has gone", "sdz"); }, "ERROR,T0007, disk sdz has gone\n",
         "# disk sdz has gone\n"},
        // A figure out of its range has a mark of its own in the comma-separated
        // form; a file named whole keeps its own ending.
        {[] {
             record_line l("DGBUSY", "dgbusy.rdd", line_rrd_file_whole);
             l.csv_or_none("101.00");
             l.add("%.1f", 2.0);
         },
         "DGBUSY,T0007,101.00,2.0\n", "rrdtool update dgbusy.rdd 1204725903:U:2.0\n"},
        // The texts that only one form has (a data source added to an rrdtool
        // file has a heartbeat of two intervals), and a header left open for
        // the next one to end.
        {[] { csv_header_line("NFSCLIV2,NFS Client v2%s", ",null,getattr"); },
         "NFSCLIV2,NFS Client v2,null,getattr\n", ""},
        {[] {
             rrd_add_sources("net", {"eth1_3r", "eth1_3w"});
         },
         "", "rrdtool tune net.rrd DS:eth1_3r:GAUGE:20:U:U DS:eth1_3w:GAUGE:20:U:U\n"},
        {[] { rrd_add_sources("diskbusy", {"sdb_4"}); }, "",
         "rrdtool tune diskbusy.rrd DS:sdb_4:GAUGE:20:U:U\n"},
        {[] {
             header_text("NETPACKET,Network Packets %s,", "alpha");
             header_line("%s", "");
         },
         "NETPACKET,Network Packets alpha,\n", "NETPACKET,Network Packets alpha,\n"},
    };
    for (auto &c : cases) {
        for (int rrd : {0, 1}) {
            cfg.show_rrd = rrd;
            record_capture out;
            c.write();
            EXPECT_EQ(out.text(), rrd ? c.rrd : c.csv);
        }
    }
}

TEST_F(Line, FirstUseIsDueOnceUntilReset) {
    first_use h;
    EXPECT_TRUE(h.due());
    EXPECT_FALSE(h.due());
    h.reset();
    EXPECT_TRUE(h.due());
}

} // namespace

namespace {

// The writer's own forms of values give printf's bytes: tenths at their
// halves (exact in binary, and just either side of one), signs and minus
// zero, the integer widths at their ends, and many values of every size.
TEST_F(Line, ValuesWrittenWithoutPrintfAreWhatPrintfWrites) {
    std::vector<double> tenths = {0.0,
                                  -0.0,
                                  0.05,
                                  0.15,
                                  0.25,
                                  0.35,
                                  0.45,
                                  -0.25,
                                  -0.04,
                                  2.5,
                                  99.95,
                                  100.0,
                                  1e13 + 0.25,
                                  99999999999999.9,
                                  1e14,
                                  1e300,
                                  -1e300,
                                  5e-324,
                                  std::nextafter(0.25, 1.0),
                                  std::nextafter(0.25, 0.0),
                                  std::numeric_limits<double>::infinity(),
                                  std::nan("")};
    std::mt19937_64 random(12345);
    for (int i = 0; i < 200000; i++) {
        // Ratios as the rates are made, and values of every exponent.
        tenths.push_back(static_cast<double>(random() % 100000000) / (1 + random() % 1000));
        tenths.push_back(std::ldexp(static_cast<double>(random() % (1ULL << 53)),
                                    static_cast<int>(random() % 120) - 100) *
                         (random() % 2 ? 1 : -1));
        tenths.push_back(static_cast<double>(random() % 200000) / 20.0);
    }
    std::string want, got;
    char buf[400]; // room for 1e300
    for (double v : tenths) {
        snprintf(buf, sizeof(buf), ",%.1f", v);
        want += buf;
    }
    const long long ints[] = {0, 1, -1, 9, 10, INT_MAX, INT_MIN, LLONG_MAX, LLONG_MIN, 123456789};
    for (long long v : ints) {
        snprintf(buf, sizeof(buf), ",%d,%ld,%lld,%llu", static_cast<int>(v), static_cast<long>(v),
                 v, static_cast<unsigned long long>(v));
        want += buf;
    }
    {
        record_capture out;
        {
            record_line l("T", "t");
            for (double v : tenths) l.add("%.1f", v);
            for (long long v : ints) {
                l.add("%d", static_cast<int>(v));
                l.add("%ld", static_cast<long>(v));
                l.add("%lld", v);
                l.add("%llu", static_cast<unsigned long long>(v));
            }
        }
        got = out.text();
    }
    EXPECT_EQ(got, "T,T0007" + want + "\n");
}

} // namespace
