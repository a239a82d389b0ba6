#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <cstdio>
#include <string>
#include <vector>

#include "control/pass.h"
#include "control/settings.h"
#include "control/snapshot.h"
#include "stats/processor/processor.h"
#include "support/support.h"

namespace {

// Two snapshots filled by hand: q the previous, p the current.
class Kernel : public ::testing::Test {
  protected:
    pass_state ps;
    data *saved_p = nullptr, *saved_q = nullptr;
    void SetUp() override {
        saved_p = p;
        saved_q = q;
        p = &database[0];
        q = &database[1];
        p->cpu_total = cpu_stat{};
        q->cpu_total = cpu_stat{};
        test_screen(40, 100);
        colour = 0;
        show_rrd = 0;
        loop = 1;
        ps.x = 1;
        ps.elapsed = 2.0;
        cpu_stat &n = p->cpu_total, &o = q->cpu_total;
        n.running = 3;
        n.ctxt = 10500, o.ctxt = 10000;
        n.procs = 2040, o.procs = 2000;
        n.intr = 9000, o.intr = 1000;
        n.mins1 = 1.99f, n.mins5 = 1.16f, n.mins15 = 0.52f;
        n.uptime = 93784.0f; // one day, two hours, three minutes, four seconds
        n.idletime = 59.9f;
    }
    void TearDown() override {
        p = saved_p;
        q = saved_q;
    }
    std::vector<std::string> panel() {
        kernel_panel(ps);
        std::vector<std::string> rows;
        for (int r = 0; r < 5; r++) rows.push_back(row_text(padker, r));
        return rows;
    }
    std::string record() {
        record_capture rec;
        kernel_record(ps);
        return rec.text();
    }
};

TEST_F(Kernel, Panel) {
    std::vector<std::string> want = {
        " Kernel Stats " + std::string(84, '-'),
        " RunQueue              3   Load Average    CPU use since boot time",
        " ContextSwitch     250.0    1 mins  1.99    Uptime Days=  1 Hours= 2 Mins= 3",
        " Forks              20.0    5 mins  1.16    Idle   Days=  0 Hours= 0 Mins= 0",
        " Interrupts       4000.0   15 mins  0.52    Average CPU use= 99.94%",
    };
    EXPECT_EQ(panel(), want);
    EXPECT_EQ(ps.x, 6);
}

TEST_F(Kernel, TimeSplitAndBusyShare) {
    struct {
        float uptime, idletime;
        const char *uptime_row, *idle_row;
    } const cases[] = {
        {400.0f, 100.0f, "Uptime Days=  0 Hours= 0 Mins= 6", "Average CPU use= 75.00%"},
        {59.9f, 0.0f, "Uptime Days=  0 Hours= 0 Mins= 0", "Average CPU use=100.00%"},
        {3 * 86400.0f + 23 * 3600.0f + 59 * 60.0f, 0.0f, "Uptime Days=  3 Hours=23 Mins=59",
         "Average CPU use=100.00%"},
        // Idle time counts every CPU, so it may pass the uptime: shown as it is.
        {755.97f, 10782.25f, "Uptime Days=  0 Hours= 0 Mins=12", "Average CPU use=-1326.28%"},
        // Not read yet: no division by zero.
        {0.0f, 0.0f, "Uptime Days=  0 Hours= 0 Mins= 0", "Average CPU use=  0.00%"},
        // Beyond what an int holds, or no number at all: held, never undefined.
        {1e30f, 0.0f, "Uptime Days=2147483647 Hours=2147483647 Mins=2147483647",
         "Average CPU use=100.00%"},
        {NAN, 0.0f, "Uptime Days=  0 Hours= 0 Mins= 0", "Average CPU use=   nan%"},
    };
    for (auto &c : cases) {
        p->cpu_total.uptime = c.uptime;
        p->cpu_total.idletime = c.idletime;
        std::vector<std::string> rows = panel();
        EXPECT_EQ(rows[2].substr(44), c.uptime_row) << c.uptime;
        EXPECT_EQ(rows[4].substr(44), c.idle_row) << c.uptime;
    }
}

TEST_F(Kernel, RecordLines) {
    ps.proc_first_time = 1;
    // The first line has no interval behind it; Runnable is the run queue now.
    EXPECT_EQ(record(), "PROC,T0001,3.0,-1.0,0.0,-1.0,-1.0,-1.0,0.0,-1.0,-1.0,-1.0\n");
    EXPECT_EQ(ps.proc_first_time, 0);
    EXPECT_EQ(q->cpu_total.ctxt, 10500);

    q->cpu_total.ctxt = 10000;
    q->cpu_total.procs = 2000;
    loop = 2;
    EXPECT_EQ(record(), "PROC,T0002,3.0,-1.0,250.0,-1.0,-1.0,-1.0,20.0,-1.0,-1.0,-1.0\n");

    show_rrd = 1;
    timer = 1204725900;
    EXPECT_EQ(record(),
              "rrdtool update proc.rrd 1204725900:3.0:-1.0:250.0:-1.0:-1.0:-1.0:20.0:-1.0:-1.0:-1.0\n");
    show_rrd = 0;

    // No time between the snapshots, and counters that could not be read.
    ps.elapsed = 0.0;
    p->cpu_total.running = -1;
    EXPECT_EQ(record(), "PROC,T0002,-1.0,-1.0,0.0,-1.0,-1.0,-1.0,0.0,-1.0,-1.0,-1.0\n");
}

// Counters at the two ends of the range: the difference wraps to 64 bits.
TEST_F(Kernel, CountersAtTheEndsOfTheRangeWrap) {
    ps.proc_first_time = 0;
    p->cpu_total.ctxt = LLONG_MAX;
    q->cpu_total.ctxt = -1;
    p->cpu_total.procs = LLONG_MIN;
    q->cpu_total.procs = 1;
    EXPECT_EQ(record(), "PROC,T0001,3.0,-1.0,-4611686018427387904.0,-1.0,-1.0,-1.0,"
                        "4611686018427387904.0,-1.0,-1.0,-1.0\n");
}

TEST_F(Kernel, Header) {
    snprintf(run_name, sizeof(run_name), "%s", "alpha");
    record_capture rec;
    proc_header();
    EXPECT_EQ(rec.text(),
              "PROC,Processes alpha,Runnable,Swap-in,pswitch,syscall,read,write,fork,exec,sem,msg\n");
}

} // namespace
