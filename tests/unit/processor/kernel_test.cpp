#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/sections.h"
#include "core/pass.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/proc_cache.h"
#include "stats/processor/cpu.h"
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
        cfg.colour = 0;
        cfg.show_rrd = 0;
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
        kernel_compute(ps);
        kernel_panel(ps);
        return rows_text(padker, 0, 5);
    }
    std::string record() {
        int was = cfg.cursed;
        cfg.cursed = 0;
        record_capture rec;
        kernel_compute(ps);
        kernel_record(ps);
        cfg.cursed = was;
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
        int cpus;
        float uptime, idletime;
        const char *uptime_row, *idle_row;
    } const cases[] = {
        {1, 400.0f, 100.0f, "Uptime Days=  0 Hours= 0 Mins= 6", "Average CPU use= 75.00%"},
        {1, 59.9f, 0.0f, "Uptime Days=  0 Hours= 0 Mins= 0", "Average CPU use=100.00%"},
        {1, 3 * 86400.0f + 23 * 3600.0f + 59 * 60.0f, 0.0f, "Uptime Days=  3 Hours=23 Mins=59",
         "Average CPU use=100.00%"},
        // The idle time is summed over all CPUs: one CPU's share of it counts.
        {15, 755.97f, 10782.25f, "Uptime Days=  0 Hours= 0 Mins=12", "Average CPU use=  4.91%"},
        {4, 1000.0f, 2000.0f, "Uptime Days=  0 Hours= 0 Mins=16", "Average CPU use= 50.00%"},
        // CPUs that were offline for a while: still a share between 0 and 100.
        {8, 755.97f, 10782.25f, "Uptime Days=  0 Hours= 0 Mins=12", "Average CPU use=  0.00%"},
        {1, 100.0f, -5.0f, "Uptime Days=  0 Hours= 0 Mins= 1", "Average CPU use=100.00%"},
        // Not read yet: no division by zero.
        {1, 0.0f, 0.0f, "Uptime Days=  0 Hours= 0 Mins= 0", "Average CPU use=  0.00%"},
        // Beyond what an int holds, or no number at all: held, never undefined.
        {1, 1e30f, 0.0f, "Uptime Days=2147483647 Hours=2147483647 Mins=2147483647",
         "Average CPU use=100.00%"},
        {1, NAN, 0.0f, "Uptime Days=  0 Hours= 0 Mins= 0", "Average CPU use=   nan%"},
    };
    int saved_cpus = cpus;
    for (auto &c : cases) {
        cpus = c.cpus;
        p->cpu_total.uptime = c.uptime;
        p->cpu_total.idletime = c.idletime;
        std::vector<std::string> rows = panel();
        EXPECT_EQ(rows[2].substr(44), c.uptime_row) << c.uptime;
        EXPECT_EQ(rows[4].substr(44), c.idle_row) << c.uptime << " on " << c.cpus;
    }
    cpus = saved_cpus;
}

TEST_F(Kernel, RecordLines) {
    ps.kernel_read.baseline = true; // a recording's first reading
    // The first line has no interval behind it; Runnable is the run queue now.
    EXPECT_EQ(record(), "PROC,T0001,3.0,-1.0,0.0,-1.0,-1.0,-1.0,0.0,-1.0,-1.0,-1.0\n");
    // Writing it changed no snapshot.
    EXPECT_EQ(q->cpu_total.ctxt, 10000);
    EXPECT_EQ(q->cpu_total.procs, 2000);

    ps.kernel_read.baseline = false;
    loop = 2;
    EXPECT_EQ(record(), "PROC,T0002,3.0,-1.0,250.0,-1.0,-1.0,-1.0,20.0,-1.0,-1.0,-1.0\n");

    cfg.show_rrd = 1;
    timer = 1204725900;
    EXPECT_EQ(
        record(),
        "rrdtool update proc.rrd 1204725900:3.0:-1.0:250.0:-1.0:-1.0:-1.0:20.0:-1.0:-1.0:-1.0\n");
    cfg.show_rrd = 0;

    // No time between the snapshots, and counters that could not be read.
    ps.elapsed = 0.0;
    p->cpu_total.running = -1;
    EXPECT_EQ(record(), "PROC,T0002,-1.0,-1.0,0.0,-1.0,-1.0,-1.0,0.0,-1.0,-1.0,-1.0\n");
}

// A counter that one of the two readings lacks has no rate: -1.0, as the
// columns that are not collected.
TEST_F(Kernel, ACounterMissingFromEitherReadingHasNoRate) {
    struct {
        long long ctxt_now, ctxt_then, procs_now, procs_then, intr_now, intr_then;
        const char *line, *switches, *forks, *interrupts;
    } const cases[] = {
        {10500, 10000, 2040, 2000, 9000, 1000,
         "PROC,T0001,3.0,-1.0,250.0,-1.0,-1.0,-1.0,20.0,-1.0,-1.0,-1.0\n", "250.0", "20.0",
         "4000.0"},
        {-1, 10000, 2040, -1, 9000, 1000,
         "PROC,T0001,3.0,-1.0,-1.0,-1.0,-1.0,-1.0,-1.0,-1.0,-1.0,-1.0\n", "-1.0", "-1.0", "4000.0"},
        {10500, -1, 2040, 2000, -1, -1,
         "PROC,T0001,3.0,-1.0,-1.0,-1.0,-1.0,-1.0,20.0,-1.0,-1.0,-1.0\n", "-1.0", "20.0", "-1.0"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.line);
        cpu_stat &n = p->cpu_total, &o = q->cpu_total;
        n.ctxt = c.ctxt_now, o.ctxt = c.ctxt_then;
        n.procs = c.procs_now, o.procs = c.procs_then;
        n.intr = c.intr_now, o.intr = c.intr_then;
        EXPECT_EQ(record(), c.line);
        std::vector<std::string> rows = panel();
        auto figure = [&](int r) {
            std::string s = rows[static_cast<size_t>(r)].substr(15, 9);
            return s.substr(s.find_first_not_of(' '));
        };
        EXPECT_EQ(figure(2), c.switches);
        EXPECT_EQ(figure(3), c.forks);
        EXPECT_EQ(figure(4), c.interrupts);
    }
}

// The kernel sums the idle time of /proc/uptime over all CPUs, as it does
// the idle ticks of the cpu line of /proc/stat: both give the share of the
// time since boot the CPUs were busy.
TEST(KernelOnThisMachine, AverageCpuUseAgreesWithTheCpuLineSinceBoot) {
    unsetenv("ZOLT_ROOT");
    proc_init();
    proc_cpu_reset();
    cpu_count();
    std::vector<cpu_stat> now(static_cast<size_t>(max_cpus)), then(now);
    data *saved_p = p, *saved_q = q;
    p = &database[0];
    q = &database[1];
    p->cpuN = now.data();
    q->cpuN = then.data();
    proc_read(P_STAT);
    proc_cpu();
    proc_read(P_UPTIME);
    proc_read(P_LOADAVG);
    proc_kernel();
    test_screen(40, 100);
    pass_state ps;
    kernel_compute(ps);
    kernel_panel(ps);
    std::string row = row_text(padker, 4);
    double shown = -1;
    ASSERT_EQ(sscanf(row.c_str() + row.find("use=") + 4, "%lf", &shown), 1) << row;

    long long v[8] = {};
    ASSERT_EQ(parse_cpu_values(proc[P_STAT].at(0), v), 8);
    double total = 0;
    for (long long x : v) total += static_cast<double>(x);
    double busy = (total - static_cast<double>(v[3])) / total * 100.0;
    EXPECT_NEAR(shown, busy, 2.0) << row << " on " << cpus << " CPUs";
    EXPECT_GE(shown, 0.0);
    EXPECT_LE(shown, 100.0);

    p->cpuN = q->cpuN = nullptr;
    p = saved_p;
    q = saved_q;
    proc_cpu_reset();
    proc_init();
}

// Garbled readings (a counter at the top of the range, an uptime of inf)
// give figures, not overflows.
TEST_F(Kernel, GarbledReadingsDoNotOverflow) {
    p->cpu_total.ctxt = 9223372036854775807LL;
    q->cpu_total.ctxt = 0;
    EXPECT_EQ(record(),
              "PROC,T0001,3.0,-1.0,4611686018427387904.0,-1.0,-1.0,-1.0,20.0,-1.0,-1.0,-1.0\n");
    p->cpu_total.uptime = __builtin_inff();
    std::string up = panel()[2];
    EXPECT_EQ(up.substr(up.find("Uptime")),
              "Uptime Days=2147483647 Hours=2147483647 Mins=2147483647");
}

// A context switch count that wrapped at 2^32 (a 32-bit kernel's) grows by
// what it counted; one past 2^32 is read whole.
TEST_F(Kernel, CountersAcrossAndPastTwoToTheThirtyTwo) {
    q->cpu_total.ctxt = 4294967096LL, p->cpu_total.ctxt = 200;
    q->cpu_total.procs = 5000000000LL, p->cpu_total.procs = 5000000040LL;
    EXPECT_EQ(record(), "PROC,T0001,3.0,-1.0,200.0,-1.0,-1.0,-1.0,20.0,-1.0,-1.0,-1.0\n");
}

TEST_F(Kernel, Header) {
    snprintf(cfg.run_name, sizeof(cfg.run_name), "%s", "alpha");
    record_capture rec;
    proc_header();
    EXPECT_EQ(
        rec.text(),
        "PROC,Processes alpha,Runnable,Swap-in,pswitch,syscall,read,write,fork,exec,sem,msg\n");
}

} // namespace
