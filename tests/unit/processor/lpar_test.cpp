#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "control/sections.h"
#include "core/pass.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/kernel_file.h"
#include "kernel/proc_cache.h"
#include "stats/processor/lpar.h"
#include "stats/processor/processor.h"
#include "support/support.h"

namespace {

// Fills lpar_buffer from text the way the collector reads the kernel file.
void load_lines(const std::string &text) { lpar_read_lines(text); }

// lparcfg.1 then lparcfg.2 of the partition fixture, 5.00 s apart.
lparcfg_info two_readings() {
    // Both parses go into the same l: the second moves the purr of the first into purr_saved. The
    // time base comes from cpuinfo and not from these lines, so it is set by hand.
    lparcfg_info l{};
    load_lines(fixture("power-lpar/lparcfg.1"));
    lparcfg_parse(&l);
    load_lines(fixture("power-lpar/lparcfg.2"));
    lparcfg_parse(&l);
    l.timebase = 512000000;
    return l;
}

TEST(LparParse, EveryFieldOfTheFixture) {
    lparcfg_info l = two_readings();
    EXPECT_EQ(lpar_count, 49);
    EXPECT_STREQ(l.version_string, "1.9");
    EXPECT_EQ(l.version, 0);
    EXPECT_STREQ(l.serial_number, "BTL,021060F7A");
    EXPECT_STREQ(l.system_type, "BTL,7998-61X");
    // The values are widened to long long so that they fit one table; the name tells which one
    // failed. purr_diff is 59919563353411 - 59914801715200 = 4761638211.
    struct {
        const char *name;
        long long got, want;
    } const cases[] = {
        {"partition_id", l.partition_id, 3},
        {"BoundThrds", l.BoundThrds, 1},
        {"CapInc", l.CapInc, 1},
        {"DisWheRotPer", l.DisWheRotPer, 5120000},
        {"MinEntCap", l.MinEntCap, 10},
        {"MinEntCapPerVP", l.MinEntCapPerVP, 10},
        {"MinMem", l.MinMem, 1024},
        {"DesMem", l.DesMem, 4096},
        {"MinProcs", l.MinProcs, 1},
        {"partition_max_entitled_capacity", l.partition_max_entitled_capacity, 400},
        {"system_potential_processors", l.system_potential_processors, 4},
        {"partition_entitled_capacity", l.partition_entitled_capacity, 150},
        {"system_active_processors", l.system_active_processors, 4},
        {"pool_capacity", l.pool_capacity, 400},
        {"unallocated_capacity_weight", l.unallocated_capacity_weight, 0},
        {"capacity_weight", l.capacity_weight, 128},
        {"capped", l.capped, 0},
        {"unallocated_capacity", l.unallocated_capacity, 0},
        {"pool_idle_time", l.pool_idle_time, 5791208528715110},
        {"pool_idle_saved", l.pool_idle_saved, 5791204458313377},
        {"pool_idle_diff", l.pool_idle_diff, 4070401733},
        {"pool_num_procs", l.pool_num_procs, 4},
        {"purr", l.purr, 59919563353411},
        {"purr_saved", l.purr_saved, 59914801715200},
        {"purr_diff", l.purr_diff, 4761638211},
        {"partition_active_processors", l.partition_active_processors, 4},
        {"partition_potential_processors", l.partition_potential_processors, 4},
        {"shared_processor_mode", l.shared_processor_mode, 1},
    };
    for (auto &c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(LparParse, FirstReadingSavesNothing) {
    lparcfg_info l{};
    load_lines(fixture("power-lpar/lparcfg.1"));
    lparcfg_parse(&l);
    // With nothing saved, the difference is the whole counter since zero. lpar_rate takes a saved
    // value of 0 as no earlier reading, so this figure does not turn into a rate.
    EXPECT_EQ(l.purr_saved, 0);
    EXPECT_EQ(l.purr_diff, 59914801715200);
    EXPECT_EQ(l.pool_idle_saved, 0);
}

TEST(LparParse, ReadLonglongCases) {
    // The result tells the failures apart: -999 when no line has the key, -2 when no = follows the
    // key, -1 when no number follows the =. sscanf itself returns 0 for text that is no number and
    // -1 when the input ends first.
    load_lines("purr=123\npool_idle_time 77\nDesMem=lots\nMinMem=\ncapped=-4\n");
    struct {
        const char *key;
        long long want;
        const char *message;
    } const cases[] = {
        {"purr", 123, ""},
        {"capped", -4, ""},
        {"partition_id", -999, ""},
        {"pool_idle_time", -2, "read_long_long failed returned line=pool_idle_time 77\n\n"},
        {"DesMem", -1, "sscanf for DesMem failed returned = 0 line=DesMem=lots\n\n"},
        {"MinMem", -1, "sscanf for MinMem failed returned = -1 line=MinMem=\n\n"},
    };
    for (auto &c : cases) {
        // Captured for each case, so that a key that is merely absent is seen to print nothing.
        // The messages end in two newlines because the quoted line keeps its own.
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_longlong(c.key), c.want) << c.key;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.key;
    }
}

// A purr too large for long long is held at its end; when the next reading
// has none the difference wraps instead of overflowing.
TEST(LparParse, DifferencesWrapAtTheEndsOfTheRange) {
    lparcfg_info l{};
    load_lines("purr=99999999999999999999\npool_idle_time=-9223372036854775808\n");
    lparcfg_parse(&l);
    EXPECT_EQ(l.purr, LLONG_MAX);
    // purr is absent now and reads -999. -999 - LLONG_MAX wraps round 2^64 to LLONG_MAX - 997, and
    // 1 - LLONG_MIN, which is 2^63 + 1, wraps to LLONG_MIN + 1.
    load_lines("pool_idle_time=1\n");
    lparcfg_parse(&l);
    EXPECT_EQ(l.purr, -999);
    EXPECT_EQ(l.purr_diff, LLONG_MAX - 997);
    EXPECT_EQ(l.pool_idle_diff, LLONG_MIN + 1);
}

TEST(LparParse, MissingKeysAndCutValues) {
    // Text and number fields differ when their line is absent: text keeps what it had, a number
    // becomes -999. 4294967299 is 2^32 + 3, which leaves 3 in 32 bits.
    lparcfg_info l{};
    strcpy(l.system_type, "kept");
    load_lines("serial_number=ABCDEFGHIJKLMNOPQRS\npartition_id=4294967299\n");
    lparcfg_parse(&l);
    EXPECT_STREQ(l.serial_number, "ABCDEFGHIJKLMNO"); // 15 characters at most
    EXPECT_STREQ(l.system_type, "kept");              // no line: unchanged
    EXPECT_EQ(l.partition_id, 3);                     // the low 32 bits
    EXPECT_EQ(l.MinMem, -999);
    EXPECT_EQ(l.pool_idle_time, -999);
    EXPECT_EQ(l.purr, -999);
}

// A key that begins a longer key reads its own line, whichever comes first.
TEST(LparParse, KeysMatchWhole) {
    // Two keys come after a longer key that starts with them, so a lookup by prefix alone would
    // give unallocated_capacity the value 5 and MinEntCap 10. The version line has a space in
    // place of the =.
    load_lines("unallocated_capacity_weight=5\nMinEntCapPerVP=10\nunallocated_capacity=20\n"
               "MinEntCap=30\nlparcfg 1.9\n");
    lparcfg_info l{};
    lparcfg_parse(&l);
    EXPECT_EQ(l.unallocated_capacity_weight, 5);
    EXPECT_EQ(l.unallocated_capacity, 20);
    EXPECT_EQ(l.MinEntCapPerVP, 10);
    EXPECT_EQ(l.MinEntCap, 30);
    EXPECT_STREQ(l.version_string, "1.9");
    // The shared lookup still matches by prefix.
    EXPECT_STREQ(locate("unallocated_capacity"), "unallocated_capacity_weight=5\n");
}

// A partition with shared memory has two more lines, and later kernels print a
// tbr line after purr: shared_processor_mode moves to line 50, past the 49 that
// a fixed table of lines would hold.
TEST(LparParse, LongFileKeepsEveryLine) {
    std::string text = fixture("power-lpar/lparcfg.1");
    text.insert(text.find("entitled_memory_loan_request="),
                "entitled_memory_pool_size=8589934592\nmapped_entitled_memory=1073741824\n");
    text.insert(text.find("partition_active_processors="), "tbr=2920000000000\n");
    load_lines(text);
    // 49 lines plus the three put in; index 49 below is the fiftieth line.
    EXPECT_EQ(lpar_count, 52);
    EXPECT_STREQ(lpar_buffer[49], "shared_processor_mode=1\n");
    lparcfg_info l{};
    lparcfg_parse(&l);
    EXPECT_EQ(l.purr, 59914801715200);
    EXPECT_EQ(l.partition_active_processors, 4);
    EXPECT_EQ(l.partition_potential_processors, 4);
    EXPECT_EQ(l.shared_processor_mode, 1);

    // Much longer still, with a line longer than a line of the table.
    std::string extra;
    for (int i = 0; i < 100; i++) extra += "extra_key" + std::to_string(i) + "=0\n";
    // This line has 104 characters with its newline and takes two entries of the table, hence the
    // + 2 below.
    extra += "x" + std::string(100, 'y') + "=1\n";
    text.insert(text.find("purr="), extra);
    load_lines(text);
    EXPECT_EQ(lpar_count, 52 + 100 + 2);
    EXPECT_GE(lpar_rows, lpar_count);
    lparcfg_parse(&l);
    EXPECT_EQ(l.shared_processor_mode, 1);
    // lpar_count must fall with the shorter file, and the lookup must find this file's purr and
    // not the one of the longer text.
    load_lines(fixture("power-lpar/lparcfg.2")); // a shorter file again
    EXPECT_EQ(lpar_count, 49);
    EXPECT_STREQ(locate("purr"), "purr=59919563353411\n");
}

TEST(LparTimebase, FromCpuinfo) {
    std::string text = fixture("power-lpar/cpuinfo");
    std::vector<char *> line;
    int lines = split_lines(text.data(), text.size(), line);
    EXPECT_EQ(find_timebase(line.data(), lines), 512000000);

    std::string none = "processor\t: 0\nplatform\t: pSeries\n";
    lines = split_lines(none.data(), none.size(), line);
    EXPECT_EQ(find_timebase(line.data(), lines), 0);
    // 0 stands for no time base, which lpar_rate answers with a rate of 0. With a count of 0 the
    // null pointer must not be read.
    EXPECT_EQ(find_timebase(nullptr, 0), 0);
}

TEST(LparRate, Cases) {
    struct {
        long long diff, saved, timebase;
        double elapsed, want;
    } const cases[] = {
        {600, 1000, 100, 3.0, 2.0}, // 600 ticks over 3.0 s at 100 a second
        {4761638211, 59914801715200, 512000000, 5.0, 4761638211 / 512e6 / 5.0},
        {600, 0, 100, 3.0, 0.0},    // no earlier reading
        {600, -999, 100, 3.0, 0.0}, // the earlier reading had no purr
        {600, 1000, 0, 3.0, 0.0},   // no time base
        {600, 1000, 100, 0.0, 0.0}, // no time passed
    };
    for (auto &c : cases)
        EXPECT_DOUBLE_EQ(lpar_rate(c.diff, c.saved, c.timebase, c.elapsed), c.want) << c.diff;
}

class LparOutput : public ::testing::Test {
  protected:
    pass_state ps;
    void SetUp() override {
        test_screen(40, 100);
        cfg.colour = 0;
        cfg.show_rrd = 0;
        loop = 2;
        ps.elapsed = 5.0;
        ps.x = 1;
        lparcfg = two_readings();
    }
    void TearDown() override { lparcfg = lparcfg_info{}; }
    std::vector<std::string> panel(int ok) {
        lpar_figs = lpar_figures_of(lparcfg, ok != 0, ps);
        lpar_panel(ps);
        return rows_text(padlpar, 0, 11);
    }
    std::string record() {
        lpar_figs = lpar_figures_of(lparcfg, true, ps);
        record_capture rec;
        lpar_record(ps);
        return rec.text();
    }
};

const std::string lpar_title = " LPAR Stats " + std::string(86, '-');

TEST_F(LparOutput, FullPanel) {
    ps.lpar_wait.done = true;
    std::vector<std::string> want = {
        lpar_title,
        "LPAR=3  SerialNumber=BTL,021060F7A  Type=BTL,7998-61X",
        "Flags:      Shared-CPU=true   Capped=false",
        "Systems CPU Pool=  400.00          Active=    4.00    Total=    4.00",
        "LPARs CPU    Min=    0.10     Entitlement=    1.50      Max=    4.00",
        "Virtual CPU  Min=    1.00          VP Now=    4.00      Max=    4.00",
        "Memory       Min= unknown             Now= 1024.00      Max= 4096.00",
        "Other     Weight=  128.00   UnallocWeight=    0.00 Capacity=    0.01",
        "      BoundThrds=    1.00 UnallocCapacity=    0.00  Increment",
        "Physical CPU use=   1.860    PoolIdleTime=    1.59    [timebase=512000000]",
        "",
    };
    EXPECT_EQ(panel(1), want);
    EXPECT_EQ(ps.x, 11);
}

TEST_F(LparOutput, FailureText) {
    panel(1); // what was shown before must not show through
    std::vector<std::string> want = {
        lpar_title,
        "",
        "Reading data from /proc/ppc64/lparcfg failed",
        "Either run as the root user or",
        "as the root user run: chmod ugo+r /proc/ppc64/lparcfg",
        "",
        "",
        "",
        "",
        "",
        "",
    };
    EXPECT_EQ(panel(0), want);
}

TEST_F(LparOutput, UseRowCases) {
    struct {
        const char *name;
        void (*change)(lparcfg_info &l);
        int first_time;
        double elapsed;
        const char *want;
    } const cases[] = {
        {"first drawing", [](lparcfg_info &) {}, 1, 5.0, "Please wait gathering data"},
        {"purr not moving", [](lparcfg_info &l) { l.purr_diff = 0; }, 0, 5.0,
         "lparcfg: purr field always zero, upgrade to SLES9+sp1 or RHEL4+u1"},
        {"no time base", [](lparcfg_info &l) { l.timebase = 0; }, 1, 5.0,
         "lparcfg: purr field always zero, upgrade to SLES9+sp1 or RHEL4+u1"},
        {"no pool idle time", [](lparcfg_info &l) { l.pool_idle_time = -999; }, 0, 5.0,
         "Physical CPU use=   1.860                             [timebase=512000000]"},
        {"no earlier pool idle time", [](lparcfg_info &l) { l.pool_idle_saved = 0; }, 0, 5.0,
         "Physical CPU use=   1.860                             [timebase=512000000]"},
        {"600 ticks over 3.0 s at 100",
         [](lparcfg_info &l) {
             l.purr_diff = 600;
             l.timebase = 100;
             l.pool_idle_diff = 150;
         },
         0, 3.0, "Physical CPU use=   2.000    PoolIdleTime=    0.50    [timebase=100]"},
    };
    for (auto &c : cases) {
        lparcfg = two_readings();
        c.change(lparcfg);
        ps.lpar_wait.done = !c.first_time;
        ps.elapsed = c.elapsed;
        EXPECT_EQ(panel(1)[9], c.want) << c.name;
    }
}

TEST_F(LparOutput, WaitThenUse) {
    ps.lpar_wait.reset();
    EXPECT_EQ(panel(1)[9], "Please wait gathering data");
    EXPECT_TRUE(ps.lpar_wait.done);
    EXPECT_EQ(panel(1)[9],
              "Physical CPU use=   1.860    PoolIdleTime=    1.59    [timebase=512000000]");
}

TEST_F(LparOutput, FlagsPadded) {
    lparcfg.shared_processor_mode = 0;
    lparcfg.capped = 1;
    // false has one letter more than true; the padding keeps Capped in the same column.
    EXPECT_EQ(panel(1)[2], "Flags:      Shared-CPU=false  Capped=true");
}

TEST_F(LparOutput, RecordLines) {
    struct {
        const char *name;
        void (*change)(lparcfg_info &l);
        const char *want;
    } const cases[] = {
        {"second reading", [](lparcfg_info &) {},
         "LPAR,T0002, 1.860015,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791208528715110\n"},
        {"first reading", [](lparcfg_info &l) { l.purr_saved = 0; },
         "LPAR,T0002, 0.000000,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791208528715110\n"},
        {"time base 0", [](lparcfg_info &l) { l.timebase = 0; },
         "LPAR,T0002, 0.000000,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791208528715110\n"},
        {"pool idle time missing", [](lparcfg_info &l) { l.pool_idle_time = -999; },
         "LPAR,T0002, 1.860015,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,-999\n"},
        {"odd hundredths", [](lparcfg_info &l) { l.partition_entitled_capacity = 155; },
         "LPAR,T0002, 1.860015,0,1,4,4,400,0.1,1.6,4.0,1,4,4,128,0,1,1024,0,5791208528715110\n"},
    };
    for (auto &c : cases) {
        lparcfg = two_readings();
        c.change(lparcfg);
        EXPECT_EQ(record(), c.want) << c.name;
    }
    // No rrdtool form: the same line with -R, tagged with the time.
    cfg.show_rrd = 1;
    timer = 1204725900;
    lparcfg = two_readings();
    std::string rrd = record();
    cfg.show_rrd = 0;
    EXPECT_EQ(rrd, "LPAR,1204725900, "
                   "1.860015,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791208528715110\n");
}

TEST_F(LparOutput, Header) {
    snprintf(cfg.hostname, sizeof(cfg.hostname), "%s", "alpha");
    snprintf(cfg.run_name, sizeof(cfg.run_name), "%s", "not-this");
    record_capture rec;
    lpar_header();
    EXPECT_EQ(rec.text(),
              "LPAR,Shared CPU LPAR Stats alpha,PhysicalCPU,capped,shared_processor_mode,"
              "system_potential_processors,system_active_processors,pool_capacity,MinEntCap,"
              "partition_entitled_capacity,partition_max_entitled_capacity,MinProcs,"
              "partition_active_processors,partition_potential_processors,capacity_weight,"
              "unallocated_capacity_weight,BoundThrds,MinMem,unallocated_capacity,"
              "pool_idle_time\n");
}

// The whole section on a data root: the time base once, the file each pass.
class LparRoot : public ::testing::Test {
  protected:
    temp_root root{"zolt-lpar"};
    pass_state ps;
    void SetUp() override {
        proc_init();
        lparcfg = lparcfg_info{};
        snprintf(cfg.run.uts.machine, sizeof(cfg.run.uts.machine), "ppc64"); // a PowerPC partition
        lpar_before_first_pass();
        cfg.cursed = 0;
        cfg.show_rrd = 0;
        loop = 1;
        ps.elapsed = 5.0;
    }
    void TearDown() override {
        proc_init();
        lparcfg = lparcfg_info{};
        cfg.run.uts.machine[0] = 0;
    }
    void put(const char *name, const std::string &text) { root.write(name, text); }
};

TEST_F(LparRoot, NoFileNoLine) {
    put("/proc/cpuinfo", fixture("power-lpar/cpuinfo"));
    record_capture rec;
    section_pass(section_named("partition"), ps);
    EXPECT_EQ(rec.text(), "");
    EXPECT_EQ(lparcfg_file.error(), ENOENT);
    EXPECT_TRUE(kernel_failures_take().empty()); // an absent file is no news
    EXPECT_EQ(lparcfg.timebase, 512000000);
}

TEST_F(LparRoot, TwoPasses) {
    put("/proc/cpuinfo", fixture("power-lpar/cpuinfo"));
    put("/proc/ppc64/lparcfg", fixture("power-lpar/lparcfg.1"));
    record_capture rec;
    section_pass(section_named("partition"), ps);
    // The time base is not looked up again, though cpuinfo changes.
    put("/proc/cpuinfo", "timebase\t: 100\nplatform\t: pSeries\n");
    put("/proc/ppc64/lparcfg", fixture("power-lpar/lparcfg.2"));
    loop = 2;
    section_pass(section_named("partition"), ps);
    EXPECT_EQ(
        rec.text(),
        "LPAR,T0001, 0.000000,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791204458313377\n"
        "LPAR,T0002, 1.860015,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791208528715110\n");
}

TEST_F(LparRoot, AMissedReadingStartsAfresh) {
    put("/proc/cpuinfo", fixture("power-lpar/cpuinfo"));
    put("/proc/ppc64/lparcfg", fixture("power-lpar/lparcfg.1"));
    ASSERT_EQ(lparcfg_file.how(),
              kernel_file::reopen); // reopened at each read, so a removed file is missed
    record_capture rec;
    section_pass(section_named("partition"), ps);
    root.remove("/proc/ppc64/lparcfg");
    loop = 2;
    section_pass(section_named("partition"), ps);
    put("/proc/ppc64/lparcfg", fixture("power-lpar/lparcfg.2"));
    loop = 3;
    section_pass(section_named("partition"), ps);
    EXPECT_EQ(
        rec.text(),
        "LPAR,T0001, 0.000000,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791204458313377\n"
        "LPAR,T0003, 0.000000,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791208528715110\n");
}

TEST_F(LparRoot, NoTimebaseLine) {
    put("/proc/cpuinfo", "processor\t: 0\nplatform\t: pSeries\n");
    put("/proc/ppc64/lparcfg", fixture("power-lpar/lparcfg.1"));
    record_capture rec;
    section_pass(section_named("partition"), ps);
    EXPECT_EQ(lparcfg.timebase, 0);
    EXPECT_EQ(
        rec.text(),
        "LPAR,T0001, 0.000000,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791204458313377\n");
}

// Kept open and rewound, the file is read again in place; reopened each
// time, a file that went away is missed at once.
TEST_F(LparRoot, KeptOpenOrReopened) {
    put("/proc/ppc64/lparcfg", fixture("power-lpar/lparcfg.1"));
    lparcfg_file.set_mode(kernel_file::keep_open);
    EXPECT_EQ(proc_lparcfg(), 1);
    put("/proc/ppc64/lparcfg", fixture("power-lpar/lparcfg.2")); // same file, new text
    root.remove("/proc/ppc64/lparcfg");
    EXPECT_EQ(proc_lparcfg(), 1);
    EXPECT_EQ(lparcfg.purr, 59919563353411);
    lparcfg_file.set_mode(kernel_file::reopen);
    EXPECT_EQ(proc_lparcfg(), 1); // this read closes the kept file
    EXPECT_EQ(proc_lparcfg(), 0);
}

// Whether the partition file can be there is decided at start: a PowerPC
// machine looks for it every pass, so a file that comes later is read; on a
// machine of another kind one that was not there at start is never looked
// for, and one that was is read every pass.
TEST_F(LparRoot, PartitionFileDecidedAtStart) {
    struct {
        const char *machine;
        bool at_start;
        const char *lines;
    } const cases[] = {
        {"ppc64", false,
         "LPAR,T0002, 0.000000,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791208528715110\n"},
        {"x86_64", false, ""},
        {"x86_64", true,
         "LPAR,T0001, 0.000000,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791204458313377\n"
         "LPAR,T0002, 1.860015,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791208528715110\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.machine) + (c.at_start ? " with the file" : " without"));
        root.remove("/proc/ppc64");
        put("/proc/cpuinfo", fixture("power-lpar/cpuinfo"));
        if (c.at_start) put("/proc/ppc64/lparcfg", fixture("power-lpar/lparcfg.1"));
        lparcfg = lparcfg_info{};
        snprintf(cfg.run.uts.machine, sizeof(cfg.run.uts.machine), "%s", c.machine);
        lpar_before_first_pass();
        record_capture rec;
        loop = 1;
        section_pass(section_named("partition"), ps);
        put("/proc/ppc64/lparcfg", fixture("power-lpar/lparcfg.2"));
        loop = 2;
        section_pass(section_named("partition"), ps);
        EXPECT_EQ(rec.text(), c.lines);
    }
}

} // namespace
