#include <gtest/gtest.h>

#include "control/settings.h"
#include "control/snapshot.h"
#include "record/line.h"
#include "record/rrd_names.h"
#include "support/support.h"

namespace {

struct GrownLines : ::testing::Test {
    void SetUp() override {
        settings_reset();
        seconds = 10;
        loop = 7;
        timer = 1204725903;
    }
    void TearDown() override { settings_reset(); }
};

// The texts that only one form of recording has, and the header left open
// for the next one to end.
TEST_F(GrownLines, EachFormWritesOnlyItsOwn) {
    struct {
        void (*write)();
        const char *csv, *rrd;
    } const cases[] = {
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

} // namespace
