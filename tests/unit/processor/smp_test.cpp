#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/sections.h"
#include "processor/cpu_test_support.h"
#include "record/record.h"
#include "stats/processor/processor.h"
#include "stats/processor/smp.h"
#include "support/support.h"

namespace {

std::string rep(int n, char c) { return std::string(static_cast<size_t>(n), c); }

std::string shares_text(const cpu_shares &s) {
    char t[100];
    snprintf(t, sizeof(t), "%.1f %.1f %.1f %.1f", s.user, s.sys, s.wait, s.idle);
    return t;
}

struct shares_case {
    cpu_stat now, then;
    const char *shares;
};

TEST(CpuShares, SplitTheIntervalsTicks) {
    // In the second case 50, 50, 0 and 100 ticks out of 200 give the quarters. In the last,
    // 4294967301 is 2^32 + 5 and counts as 5, equal to the idle 5, so each has 50 %.
    const shares_case cases[] = {
        {ticks(1, 0, 0, 2), ticks(0, 0, 0, 0), "33.3 0.0 0.0 66.7"},
        {ticks(150, 100, 50, 700), ticks(100, 50, 50, 600), "25.0 25.0 0.0 50.0"},
        // No tick passed: zeros, never 0/0.
        {ticks(7, 7, 7, 7), ticks(7, 7, 7, 7), "0.0 0.0 0.0 0.0"},
        // Counters past 2^32: the difference is taken as a 32-bit count.
        {ticks(4294967300LL, 0, 0, 4294967300LL), ticks(4294967290LL, 0, 0, 4294967290LL),
         "50.0 0.0 0.0 50.0"},
        {ticks(4294967301LL, 0, 0, 5), ticks(0, 0, 0, 0), "50.0 0.0 0.0 50.0"},
    };
    for (const shares_case &c : cases) EXPECT_EQ(shares_text(shares_of(c.now, c.then)), c.shares);
}

class Smp : public CpuMachine {
  protected:
    void SetUp() override {
        CpuMachine::SetUp();
        test_screen(60, 160);
        werase(padsmp);
        werase(padverb);
        save_smp_reset();
        snprintf(cfg.run_name, sizeof(cfg.run_name), "%s", "alpha");
    }
    // Two CPUs; q holds the previous reading, /proc/stat the current one.
    // Over the interval: total 100/100/100/300 ticks, cpu0 25 % user and
    // 25 % system, cpu1 idle without a tick.
    void two_cpus() {
        start("cpu  300 0 200 1400 100 0 0 0\ncpu0 140 10 100 700 50 3 4 5\n"
              "cpu1 150 0 100 700 50 0 0 0\nintr 1\nctxt 2\n");
        q->cpu_total = ticks(200, 100, 0, 1100);
        q->cpuN[0] = ticks(100, 50, 50, 600);
        q->cpuN[1] = ticks(150, 100, 50, 700);
    }
};

// A cell of the bar stands for 2 %, and a peak is kept as twice the cells: 25 and 25 give 12 + 12
// cells and a peak of 48, not 50.
struct bar_case {
    int cpu_no;
    double user, kernel, iowait, idle;
    double peak_before, peak_after;
    std::string row;
};

TEST_F(Smp, DrawsBarsAndPeakMarkers) {
    start("cpu  1 2 3 4\ncpu0 1 2 3 4\ncpu1 1 2 3 4\n");
    // The marker stands one cell past peak / 2, over whatever the bar has there. In the negative
    // case -10 takes 5 from the 25 cells of the kernel share, so the peak is 40 and the marker
    // falls inside the bar.
    const bar_case cases[] = {
        {1, 25, 25, 0, 50, 0, 48,
         " 1  25.0  25.0   0.0   50.0|" + rep(12, 'U') + rep(12, 's') + " >" + rep(23, ' ') + "|"},
        {1, 100.0 / 3, 0, 0, 200.0 / 3, 0, 32,
         " 1  33.3   0.0   0.0   66.7|" + rep(16, 'U') + " >" + rep(31, ' ') + "|"},
        // A peak of 96 or more stands on the right border.
        {0, 98, 0, 0, 2, 0, 98, "Avg 98.0   0.0   0.0    2.0|" + rep(49, 'U') + ">"},
        // A negative share draws nothing.
        {2, -10, 50, 0, 60, 0, 40,
         " 2 -10.0  50.0   0.0   60.0|" + rep(21, 's') + ">" + rep(3, 's') + rep(24, ' ') + "|"},
        // The peak only rises.
        {1, 25, 25, 0, 50, 60, 60,
         " 1  25.0  25.0   0.0   50.0|" + rep(12, 'U') + rep(12, 's') + rep(7, ' ') + ">" +
             rep(17, ' ') + "|"},
    };
    for (const bar_case &c : cases) {
        SCOPED_TRACE(c.row);
        werase(padsmp);
        // Peaks last between calls, so each case sets its own starting value.
        cpu_peak[c.cpu_no] = c.peak_before;
        plot_smp(padsmp, c.cpu_no, 3, c.user, c.kernel, c.iowait, c.idle);
        EXPECT_EQ(row_text(padsmp, 3), c.row);
        EXPECT_EQ(cpu_peak[c.cpu_no], c.peak_after);
    }
}

struct record_case {
    int cpu_no;
    double user, kernel, iowait, idle;
    const char *line;
};

TEST_F(Smp, RecordsSharesAndNeverAnImpossibleSet) {
    std::string text = "cpu  1 2 3 4\n";
    for (int i = 0; i < 123; i++) text += "cpu" + std::to_string(i) + " 1 2 3 4\n";
    start(text);
    cfg.cursed = 0;
    const record_case cases[] = {
        {0, 25, 25, 0, 50, "CPU_ALL,T0001,25.0,25.0,0.0,50.0,,123\n"},
        {2, 12.34, 5.66, 0.05, 81.95, "CPU02,T0001,12.3,5.7,0.1,82.0\n"},
        {1, -0.5, 50, 0, 50.5, "CPU01,T0001,0.0,0.0,0.0,0.0\n"},
        {1, 0, 0, 0, 100.5, "CPU01,T0001,0.0,0.0,0.0,0.0\n"},
        {1, 0, 0, 0, 100, "CPU01,T0001,0.0,0.0,0.0,100.0\n"},
        // A three-digit CPU number widens the tag.
        {123, 1, 2, 3, 94, "CPU123,T0001,1.0,2.0,3.0,94.0\n"},
    };
    for (const record_case &c : cases) {
        record_capture rec;
        plot_smp(nullptr, c.cpu_no, 3, c.user, c.kernel, c.iowait, c.idle);
        EXPECT_EQ(rec.text(), c.line);
    }
    EXPECT_EQ(cpu_peak[123], 4.0); // 2 x (1/2 + 2/2 + 3/2) in whole numbers
}

// The CPU line of the comma-separated form has no rrdtool form: the rrdtool
// lines are the section's own (below). Peaks are the screen's and follow the
// shares whatever the recording's form.
TEST_F(Smp, TheCpuLineWritesNothingForRrdtool) {
    start("cpu  1 2 3 4\ncpu0 1 2 3 4\n");
    cfg.cursed = 0;
    cfg.show_rrd = 1;
    record_capture rec;
    plot_smp(nullptr, 1, 3, 50, 50, 0, 0);
    EXPECT_EQ(rec.text(), "");
}

TEST_F(Smp, RecordsRawTicksWithTheirHeaderOnce) {
    start("cpu  1 2 3 4\ncpu0 1 2 3 4\ncpu1 1 2 3 4\n");
    cfg.cursed = 0;
    record_capture rec;
    save_smp(nullptr, 1, 3, 40, 50, 0, 100, 10, 3, 4, 5);
    save_smp(nullptr, 2, 4, 1, 2, 3, 4, 5, 6, 7, 8);
    save_smp(nullptr, 0, 6, 41, 52, 3, 104, 15, 9, 11, 13);
    EXPECT_EQ(rec.text(), "CPUTICKS_ALL,AAA,user,sys,wait,idle,nice,irq,softirq,steal\n"
                          "CPUTICKS01,AAA,user,sys,wait,idle,nice,irq,softirq,steal\n"
                          "CPUTICKS01,T0001,40,50,0,100,10,3,4,5\n"
                          "CPUTICKS02,T0001,1,2,3,4,5,6,7,8\n"
                          "CPUTICKS_ALL,T0001,41,52,3,104,15,9,11,13\n");
}

TEST_F(Smp, DrawsRawTicks) {
    start("cpu  1 2 3 4\ncpu0 1 2 3 4\n");
    // The screen puts steal before nice, unlike the arguments, where it is last.
    save_smp(padsmp, 0, 4, 40, 50, 0, 100, 10, 3, 4, 5);
    EXPECT_EQ(row_text(padsmp, 4),
              "00 usr=  40 sys=  50 wait=   0 idle= 100 steal= 5 nice=  10 irq= 3 sirq= 4");
}

TEST_F(Smp, RecordsOneLinePerCpuThenTheTotal) {
    two_cpus();
    cfg.cursed = 0;
    cfg.show_smp = 1;
    pass_state ps;
    record_capture rec;
    section_pass(section_named("CPU utilisation"), ps);
    // The idle CPU had no tick in the interval: zeros.
    EXPECT_EQ(rec.text(), "CPU01,T0001,25.0,25.0,0.0,50.0\n"
                          "CPU02,T0001,0.0,0.0,0.0,0.0\n"
                          "CPU_ALL,T0001,16.7,16.7,16.7,50.0,,2\n");
    EXPECT_EQ(cpu_peak[1], 48.0);
    EXPECT_EQ(cpu_peak[0], 48.0);
}

TEST_F(Smp, RrdtoolLinesNumberTheFilesFromZero) {
    two_cpus();
    cfg.cursed = 0;
    cfg.show_smp = cfg.show_rrd = 1;
    pass_state ps;
    record_capture rec;
    section_pass(section_named("CPU utilisation"), ps);
    EXPECT_EQ(rec.text(), "rrdtool update cpu00.rrd 1204725900:25.0:25.0:0.0:50.0\n"
                          "rrdtool update cpu01.rrd 1204725900:0.0:0.0:0.0:0.0\n"
                          "rrdtool update cpu.rrd 1204725900:16.7:16.7:16.7:50.0\n");
}

TEST_F(Smp, RawModeFollowsEachTickLineWithItsRrdtoolLine) {
    two_cpus();
    cfg.cursed = 0;
    cfg.show_smp = cfg.show_rrd = cfg.show_raw = 1;
    pass_state ps;
    record_capture rec;
    section_pass(section_named("CPU utilisation"), ps);
    // cpu0: 50 user ticks of which 10 nice.
    EXPECT_EQ(rec.text(), "CPUTICKS_ALL,AAA,user,sys,wait,idle,nice,irq,softirq,steal\n"
                          "CPUTICKS01,AAA,user,sys,wait,idle,nice,irq,softirq,steal\n"
                          "CPUTICKS01,1204725900,40,50,0,100,10,3,4,5\n"
                          "rrdtool update cpu00.rrd 1204725900:25.0:25.0:0.0:50.0\n"
                          "CPUTICKS02,1204725900,0,0,0,0,0,0,0,0\n"
                          "rrdtool update cpu01.rrd 1204725900:0.0:0.0:0.0:0.0\n"
                          "rrdtool update cpu.rrd 1204725900:16.7:16.7:16.7:50.0\n"
                          "CPUTICKS_ALL,1204725900,100,100,100,300,0,0,0,0\n");
}

// 2^31 user ticks less one nice tick: the result is a long, so it depends on
// the build's width (wrapping where long is 32-bit, never overflowing).
TEST_F(Smp, RawUserTicksWithoutNiceWrapAtTheWidthOfLong) {
    start("cpu  2147483647 1 0 0 0 0 0 0\ncpu0 2147483647 1 0 0 0 0 0 0\nintr 1\nctxt 2\n");
    cfg.cursed = 0;
    cfg.show_smp = cfg.show_raw = 1;
    pass_state ps;
    record_capture rec;
    section_pass(section_named("CPU utilisation"), ps);
    const std::string user = sizeof(long) == 4 ? "2147483647" : "-2147483649";
    EXPECT_EQ(rec.text(), "CPUTICKS_ALL,AAA,user,sys,wait,idle,nice,irq,softirq,steal\n"
                          "CPUTICKS01,AAA,user,sys,wait,idle,nice,irq,softirq,steal\n"
                          "CPUTICKS01,T0001," +
                              user +
                              ",0,0,0,1,0,0,0\n"
                              "CPUTICKS_ALL,T0001," +
                              user + ",0,0,0,1,0,0,0\n");
}

TEST_F(Smp, TheFirstDrawingWaitsThenBarsFollow) {
    two_cpus();
    cfg.show_smp = 1;
    pass_state ps;
    ps.x = 1;
    section_pass(section_named("CPU utilisation"), ps);
    const std::string wait = rep(27, ' ') + "| Please wait gathering data";
    const std::string border = rep(27, ' ') + cpu_line;
    EXPECT_EQ(row_text(padsmp, 0).substr(0, 20), " CPU Utilisation ---");
    EXPECT_EQ(row_text(padsmp, 1), border);
    EXPECT_EQ(row_text(padsmp, 2),
              "CPU  User%  Sys% Wait% Idle|0          |25         |50          |75       100|");
    EXPECT_EQ(row_text(padsmp, 3), wait);
    EXPECT_EQ(row_text(padsmp, 4), wait);
    EXPECT_EQ(row_text(padsmp, 5), border);
    EXPECT_EQ(row_text(padsmp, 6), "");
    EXPECT_EQ(row_text(padsmp, 7), border);
    EXPECT_EQ(ps.x, 9);
    EXPECT_TRUE(cpu_figs.waiting);

    loop = 2;
    ps.x = 1;
    section_pass(section_named("CPU utilisation"), ps);
    EXPECT_EQ(row_text(padsmp, 3), " 1  25.0  25.0   0.0   50.0|" + rep(12, 'U') + rep(12, 's') +
                                       " >" + rep(23, ' ') + "|");
    // The idle CPU without a tick: zeros and an empty bar, nothing left over.
    EXPECT_EQ(row_text(padsmp, 4), " 2   0.0   0.0   0.0    0.0| >" + rep(47, ' ') + "|");
    EXPECT_EQ(row_text(padsmp, 6), "Avg 16.7  16.7  16.7   50.0|" + rep(8, 'U') + rep(8, 's') +
                                       rep(8, 'W') + " >" + rep(23, ' ') + "|");
    EXPECT_EQ(ps.x, 9);
}

TEST_F(Smp, OneCpuHasNoAverageRow) {
    start("cpu  150 0 100 700 50 0 0 0\ncpu0 150 0 100 700 50 0 0 0\n");
    q->cpu_total = q->cpuN[0] = ticks(100, 50, 50, 600);
    cfg.show_smp = 1;
    pass_state ps;
    ps.x = 1;
    ps.smp_read.last = 0; // the CPUs were read in the last pass
    section_pass(section_named("CPU utilisation"), ps);
    EXPECT_EQ(row_text(padsmp, 3).substr(0, 28), " 1  25.0  25.0   0.0   50.0|");
    EXPECT_EQ(row_text(padsmp, 4), rep(27, ' ') + cpu_line);
    EXPECT_EQ(row_text(padsmp, 5), "");
    EXPECT_EQ(ps.x, 6); // five rows
}

struct verbose_case {
    cpu_stat then; // against the total 300/200/100/1400 of /proc/stat
    const char *verdict;
    const char *busy;
};

TEST_F(Smp, VerboseCheckReadsTheCountersItselfWithoutThePanel) {
    const verbose_case cases[] = {
        {ticks(205, 200, 100, 1395), " DANGER", " 95.0"},
        {ticks(210, 200, 100, 1390), "Warning", " 90.0"},
        {ticks(215, 200, 100, 1385), "Warning", " 85.0"},
        {ticks(220, 200, 100, 1380), "     OK", " 80.0"},
        {ticks(300, 200, 100, 1400), "     OK", "  0.0"},
    };
    for (const verbose_case &c : cases) {
        SCOPED_TRACE(c.busy);
        proc_cpu_reset();
        start("cpu  300 0 200 1400 100 0 0 0\ncpu0 300 0 200 1400 100 0 0 0\n");
        p->cpu_total = cpu_stat{};
        q->cpu_total = c.then;
        cfg.show_smp = 0;
        cfg.show_verbose = 1;
        werase(padverb);
        pass_state ps;
        section_pass(section_named("CPU utilisation"), ps);
        EXPECT_EQ(row_text(padverb, 2), std::string(c.verdict) + " -> CPU               %busy " +
                                            c.busy + "%       >80%    >90%");
    }
}

TEST_F(Smp, NothingWithoutTheSwitches) {
    two_cpus();
    cfg.cursed = 0;
    cfg.show_smp = 0;
    cfg.show_verbose = 1; // the check is for the screen only
    pass_state ps;
    record_capture rec;
    section_pass(section_named("CPU utilisation"), ps);
    EXPECT_EQ(rec.text(), "");
}

TEST_F(Smp, HeaderLinesNameEveryCpuAndTheTotal) {
    std::string text = "cpu  1 2 3 4\n";
    for (int i = 0; i < 100; i++) text += "cpu" + std::to_string(i) + " 1 2 3 4\n";
    start(text);
    record_capture rec;
    cpu_header();
    std::string all = rec.text();
    // The tag pads the number to two digits, the name after it does not. 82 characters are two
    // lines of 41.
    EXPECT_EQ(all.substr(0, 82), "CPU01,CPU 1 alpha,User%,Sys%,Wait%,Idle%\n"
                                 "CPU02,CPU 2 alpha,User%,Sys%,Wait%,Idle%\n");
    size_t tail = all.rfind("CPU99,");
    ASSERT_NE(tail, std::string::npos);
    EXPECT_EQ(all.substr(tail), "CPU99,CPU 99 alpha,User%,Sys%,Wait%,Idle%\n"
                                "CPU100,CPU 100 alpha,User%,Sys%,Wait%,Idle%\n"
                                "CPU_ALL,CPU Total alpha,User%,Sys%,Wait%,Idle%,Busy,CPUs\n");
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 101);
}

TEST_F(Smp, CpusBeyondThePadAreClippedWithoutSpoilingItsLastRow) {
    std::string text = "cpu  25600 0 25600 51200 0 0 0 0\n";
    for (int i = 0; i < 256; i++) text += "cpu" + std::to_string(i) + " 100 0 100 200 0 0 0 0\n";
    start(text);
    cfg.show_smp = 1;
    pass_state ps;
    ps.x = 1;
    ps.smp_read.last = 0; // the CPUs were read in the last pass
    section_pass(section_named("CPU utilisation"), ps);
    const std::string bars = "|" + rep(12, 'U') + rep(12, 's') + " >" + rep(23, ' ') + "|";
    EXPECT_EQ(row_text(padsmp, 254), "252 25.0  25.0   0.0   50.0" + bars);
    EXPECT_EQ(row_text(padsmp, 255), "253 25.0  25.0   0.0   50.0" + bars);
    EXPECT_EQ(cpu_peak[256], 48.0); // the peaks of the CPUs not shown are kept all the same
}

} // namespace
