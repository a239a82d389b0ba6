#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/reset.h"
#include "control/sections.h"
#include "core/pass.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/kernel_file.h"
#include "kernel/proc_cache.h"
#include "stats/pressure/pressure.h"
#include "support/support.h"

namespace {

// A line as text, for one comparison of the whole line.
std::string text_of(const psi_line &l) {
    if (!l.present) return "absent";
    char buf[128];
    snprintf(buf, sizeof buf, "%.2f %.2f %.2f %llu", l.avg10, l.avg60, l.avg300, l.total);
    return buf;
}

TEST(PressureParse, EachKindFromTheLineThatNamesIt) {
    struct {
        const char *name;
        std::string text;
        std::string some, full;
    } const cases[] = {
        {"6.6 cpu", fixture("pressure/cpu.2"), "18.46 5.33 1.71 86627634", "0.00 0.00 0.00 0"},
        {"6.6 io", fixture("pressure/io.1"), "5.72 3.96 2.40 412308877",
         "4.90 3.41 2.05 358114920"},
        {"irq: full only", fixture("pressure/irq.2"), "absent", "0.01 0.00 0.00 1457532"},
        {"cpu before 5.13", fixture("pressure/cpu-5.10"), "1.17 0.93 0.61 30455190", "absent"},
        {"no file text", "", "absent", "absent"},
        {"full first, no last newline",
         "full avg10=1.00 avg60=2.00 avg300=3.00 total=4\nsome avg10=5.00 avg60=6.00 "
         "avg300=7.00 total=18446744073709551615",
         "5.00 6.00 7.00 18446744073709551615", "1.00 2.00 3.00 4"},
        {"the first of two lines of a kind",
         "some avg10=1.00 avg60=1.00 avg300=1.00 total=1\n"
         "some avg10=2.00 avg60=2.00 avg300=2.00 total=2\n",
         "1.00 1.00 1.00 1", "absent"},
        // Lines that do not scan whole are not figures.
        {"a total past 2^64", "some avg10=0.00 avg60=0.00 avg300=0.00 total=18446744073709551616\n",
         "absent", "absent"},
        {"a negative total", "some avg10=0.00 avg60=0.00 avg300=0.00 total=-5\n", "absent",
         "absent"},
        {"a negative average", "some avg10=-1.00 avg60=0.00 avg300=0.00 total=5\n", "absent",
         "absent"},
        {"not a number", "some avg10=nan avg60=0.00 avg300=0.00 total=5\n", "absent", "absent"},
        {"something after the total",
         "some avg10=0.00 avg60=0.00 avg300=0.00 total=5 avg600=1.00\n", "absent", "absent"},
        {"a key missing", "some avg10=0.00 avg300=0.00 total=5\n", "absent", "absent"},
        {"another first word", "somewhat avg10=0.00 avg60=0.00 avg300=0.00 total=5\n", "absent",
         "absent"},
        {"a total cut off", "some avg10=0.00 avg60=0.00 avg300=0.00 total=\n", "absent", "absent"},
    };
    for (const auto &c : cases) {
        psi_file f = parse_pressure(c.text.c_str());
        EXPECT_TRUE(f.read) << c.name;
        EXPECT_EQ(text_of(f.line[psi_some]) + " / " + text_of(f.line[psi_full]),
                  c.some + " / " + c.full)
            << c.name;
    }
}

TEST(PressureParse, RateOverTheInterval) {
    struct {
        unsigned long long now, before;
        double elapsed;
        bool ok;
        double rate;
    } const cases[] = {
        {86627634, 84127634, 10, true, 250000},
        {1838553, 1838553, 10, true, 0},
        {3000, 1000, 0.5, true, 4000},
        // Past 2^53, where a double would lose the growth.
        {18446744073709551615ull, 18446744073709051615ull, 2, true, 250000},
        {120, 413058877, 10, false, 0}, // went back: a reset
        {2000, 1000, 0, false, 0},
        {2000, 1000, -1, false, 0},
    };
    for (const auto &c : cases) {
        double rate = -1;
        EXPECT_EQ(pressure_rate(c.now, c.before, c.elapsed, &rate), c.ok) << c.now;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(rate, c.rate) << c.now;
        }
    }
}

const char *const resources[] = {"cpu", "memory", "io", "irq"};

class Pressure : public ::testing::Test {
  protected:
    temp_root root{"zolt-psi"};
    pass_state ps;
    data *saved_p = nullptr, *saved_q = nullptr;

    void SetUp() override {
        zolt_reset();
        saved_p = p;
        saved_q = q;
        p = &database[0];
        q = &database[1];
        p->psi = q->psi = psi_stat{};
        test_screen(40, 100);
        cfg.colour = 0;
        cfg.show_rrd = 0;
        cfg.show_pressure = 1;
        cfg.cursed = 0;
        loop = 1;
        timer = 1204725900;
        snprintf(cfg.run_name, sizeof(cfg.run_name), "%s", "alpha");
    }
    void TearDown() override {
        reread = 0;
        p = saved_p;
        q = saved_q;
        zolt_reset();
    }
    // The files of reading n (1 to 3) of the stepped fixture, but those left out.
    void step(int n, const std::vector<std::string> &left_out = {}) {
        for (const char *r : resources) {
            std::string path = std::string("/proc/pressure/") + r;
            if (std::find(left_out.begin(), left_out.end(), r) != left_out.end())
                root.remove(path);
            else
                root.copy("pressure/" + std::string(r) + "." + std::to_string(n), path);
        }
    }
    // One pass of the section as the loop runs it, 10 s after the last.
    std::string pass() {
        record_capture rec;
        ps.x = 1;
        ps.elapsed = 10;
        section_pass(section_named("pressure"), ps);
        std::string out = rec.text();
        std::swap(p, q);
        loop++;
        return out;
    }
    std::vector<std::string> panel() { return rows_text(padpsi, 0, 7); }
};

const std::string header =
    "PSI,Pressure Stall Information alpha,"
    "cpu_some_avg10,cpu_some_avg60,cpu_some_avg300,cpu_some_us_per_s,"
    "cpu_full_avg10,cpu_full_avg60,cpu_full_avg300,cpu_full_us_per_s,"
    "memory_some_avg10,memory_some_avg60,memory_some_avg300,memory_some_us_per_s,"
    "memory_full_avg10,memory_full_avg60,memory_full_avg300,memory_full_us_per_s,"
    "io_some_avg10,io_some_avg60,io_some_avg300,io_some_us_per_s,"
    "io_full_avg10,io_full_avg60,io_full_avg300,io_full_us_per_s,"
    "irq_full_avg10,irq_full_avg60,irq_full_avg300,irq_full_us_per_s\n";

// The first reading has no interval; the second gives the growth of each
// total over 10 s; at the third the io totals went back: no rate for them.
TEST_F(Pressure, RecordedLinesOfThreeReadings) {
    step(1);
    EXPECT_EQ(pass(), header + "PSI,T0001,2.04,1.51,0.87,,0.00,0.00,0.00,,0.31,0.12,0.05,,0.18,"
                               "0.07,0.02,,5.72,3.96,2.40,,4.90,3.41,2.05,,0.00,0.00,0.00,\n");
    step(2);
    EXPECT_EQ(pass(), "PSI,T0002,18.46,5.33,1.71,250000.0,0.00,0.00,0.00,0.0,0.22,0.14,0.06,1230.0,"
                      "0.13,0.08,0.03,800.0,7.03,4.41,2.56,75000.0,6.12,3.83,2.19,65000.0,0.01,"
                      "0.00,0.00,50.0\n");
    step(3);
    EXPECT_EQ(pass(), "PSI,T0003,12.80,6.19,2.02,100000.0,0.00,0.00,0.00,0.0,0.18,0.13,0.06,0.0,"
                      "0.10,0.08,0.03,0.0,0.00,0.00,0.00,,0.00,0.00,0.00,,0.00,0.00,0.00,0.0\n");
    // The totals of the third reading are the next one's baseline.
    step(3);
    EXPECT_EQ(pass(),
              "PSI,T0004,12.80,6.19,2.02,0.0,0.00,0.00,0.00,0.0,0.18,0.13,0.06,0.0,"
              "0.10,0.08,0.03,0.0,0.00,0.00,0.00,0.0,0.00,0.00,0.00,0.0,0.00,0.00,0.00,0.0\n");
}

TEST_F(Pressure, RrdtoolLines) {
    cfg.show_rrd = 1;
    step(1);
    EXPECT_EQ(pass(), header +
                          "rrdtool update psi.rrd 1204725900:2.04:1.51:0.87:U:0.00:0.00:0.00:U:"
                          "0.31:0.12:0.05:U:0.18:0.07:0.02:U:5.72:3.96:2.40:U:4.90:3.41:2.05:"
                          "U:0.00:0.00:0.00:U\n");
}

// Absent files and lines are said once each, in the pass that meets them,
// and recorded as empty fields, never 0.
TEST_F(Pressure, AbsencesAreSaidOnce) {
    root.make_dir("/proc");
    EXPECT_EQ(pass(), "ERROR,T0001, no pressure stall information: /proc/pressure is absent\n");
    EXPECT_EQ(pass(), "");
    EXPECT_TRUE(kernel_failures_take().empty()); // an absent file is no failure

    // A kernel before 5.13 without irq pressure: the files come (as they
    // never would), each absence said once.
    root.copy("pressure/cpu-5.10", "/proc/pressure/cpu");
    root.copy("pressure/memory.1", "/proc/pressure/memory");
    root.copy("pressure/io.1", "/proc/pressure/io");
    EXPECT_EQ(pass(), "ERROR,T0003, no full line in /proc/pressure/cpu\n" + header +
                          "PSI,T0003,1.17,0.93,0.61,,,,,,0.31,0.12,0.05,,0.18,0.07,0.02,,5.72,3.96,"
                          "2.40,,4.90,3.41,2.05,,,,,\n");
    EXPECT_EQ(pass(), "PSI,T0004,1.17,0.93,0.61,0.0,,,,,0.31,0.12,0.05,0.0,0.18,0.07,0.02,0.0,"
                      "5.72,3.96,2.40,0.0,4.90,3.41,2.05,0.0,,,,\n");
}

TEST_F(Pressure, AFileThatGoesAndComesBack) {
    reread = 1; // each reading opens the file anew, as in the seam's stepped runs
    step(1);
    pass();
    step(2, {"memory"});
    EXPECT_EQ(pass(),
              "ERROR,T0002, no pressure stall information for memory: /proc/pressure/memory "
              "is absent\n"
              "PSI,T0002,18.46,5.33,1.71,250000.0,0.00,0.00,0.00,0.0,,,,,,,,,7.03,4.41,2.56,"
              "75000.0,6.12,3.83,2.19,65000.0,0.01,0.00,0.00,50.0\n");
    // Back: its first reading is a baseline, and its going is not said again.
    step(3);
    EXPECT_EQ(pass(), "PSI,T0003,12.80,6.19,2.02,100000.0,0.00,0.00,0.00,0.0,0.18,0.13,0.06,,"
                      "0.10,0.08,0.03,,0.00,0.00,0.00,,0.00,0.00,0.00,,0.00,0.00,0.00,0.0\n");
    step(3, {"memory"});
    EXPECT_EQ(pass(), "PSI,T0004,12.80,6.19,2.02,0.0,0.00,0.00,0.00,0.0,,,,,,,,,0.00,0.00,0.00,0.0,"
                      "0.00,0.00,0.00,0.0,0.00,0.00,0.00,0.0\n");
}

// A pass without the section (its panel off): the buffer before holds an
// older reading, and the next reading is a baseline.
TEST_F(Pressure, NoRateAcrossAPassWithoutTheSection) {
    step(1);
    pass();
    step(2);
    pass();
    std::swap(p, q);
    loop++;
    step(3);
    EXPECT_EQ(pass(), "PSI,T0004,12.80,6.19,2.02,,0.00,0.00,0.00,,0.18,0.13,0.06,,0.10,0.08,0.03,,"
                      "0.00,0.00,0.00,,0.00,0.00,0.00,,0.00,0.00,0.00,\n");
}

const std::string title = [] {
    std::string t = " Pressure Stall Information ";
    return t + std::string(98 - t.size(), '-');
}();
const std::string legend =
    "avg: % of the last 10, 60, 300 s; interval: % of the last interval stalled";
const std::string heading =
    "Resource  Some:avg10  avg60 avg300 interval  Full:avg10  avg60 avg300 interval";

TEST_F(Pressure, Panel) {
    cfg.cursed = 1;
    step(1);
    pass();
    EXPECT_EQ(panel(), (std::vector<std::string>{
                           title,
                           heading,
                           "cpu             2.04   1.51   0.87        -        0.00   0.00   0.00"
                           "        -",
                           "memory          0.31   0.12   0.05        -        0.18   0.07   0.02"
                           "        -",
                           "io              5.72   3.96   2.40        -        4.90   3.41   2.05"
                           "        -",
                           "irq                                                0.00   0.00   0.00"
                           "        -",
                           legend,
                       }));
    EXPECT_EQ(ps.x, 8);
    step(2);
    pass();
    EXPECT_EQ(panel(), (std::vector<std::string>{
                           title,
                           heading,
                           "cpu            18.46   5.33   1.71   25.00%        0.00   0.00   0.00"
                           "    0.00%",
                           "memory          0.22   0.14   0.06    0.12%        0.13   0.08   0.03"
                           "    0.08%",
                           "io              7.03   4.41   2.56    7.50%        6.12   3.83   2.19"
                           "    6.50%",
                           "irq                                                0.01   0.00   0.00"
                           "    0.01%",
                           legend,
                       }));
}

TEST_F(Pressure, PanelOfOlderKernels) {
    cfg.cursed = 1;
    root.make_dir("/proc");
    pass();
    EXPECT_EQ(panel(), (std::vector<std::string>{
                           title, "  No pressure stall information: /proc/pressure is absent",
                           "  (kernels before 4.20 have none, nor a kernel booted with psi=0)", "",
                           "", "", ""}));
    EXPECT_EQ(ps.x, 4);
    root.copy("pressure/cpu-5.10", "/proc/pressure/cpu");
    root.copy("pressure/memory.1", "/proc/pressure/memory");
    root.copy("pressure/io.1", "/proc/pressure/io");
    pass();
    EXPECT_EQ(panel()[2],
              "cpu             1.17   0.93   0.61        -                 not in this kernel");
    EXPECT_EQ(panel()[5], "irq       not in this kernel: no /proc/pressure/irq");
}

// The writers only format the figures: a snapshot is the same after them.
TEST_F(Pressure, WritersChangeNoSnapshot) {
    const section &s = section_named("pressure");
    for (int c : {0, 1}) {
        cfg.cursed = c;
        step(1);
        ps.elapsed = 10;
        s.read(ps);
        s.compute(ps);
        psi_stat before = p->psi;
        record_capture rec;
        if (cfg.cursed)
            s.panel(ps);
        else
            s.record(ps);
        for (int r = 0; r < psi_resource_count; r++)
            for (int k = 0; k < psi_kind_count; k++)
                EXPECT_EQ(text_of(p->psi.res[r].line[k]), text_of(before.res[r].line[k]));
    }
}

} // namespace
