#include <gtest/gtest.h>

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
        seconds = 10;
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
            show_rrd = rrd;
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
