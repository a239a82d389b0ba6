#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "control/reset.h"
#include "control/sections.h"
#include "core/pass.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/kernel_file.h"
#include "kernel/proc_cache.h"
#include "metrics/sink.h"
#include "stats/memory/memory.h"
#include "support/support.h"

namespace {

// Text split into lines as the proc file cache splits a reading.
struct split_text {
    std::vector<char> buf;
    std::vector<char *> line;
    explicit split_text(const std::string &text) : buf(text.begin(), text.end()) {
        buf.push_back(0);
        split_lines(buf.data(), text.size(), line);
    }
    int count() const { return static_cast<int>(line.size()); }
};

mem_stat meminfo_of(const std::string &text) {
    split_text s(text);
    return parse_meminfo(s.line.data(), s.count());
}

// The fields in their order, for one comparison of the whole record.
std::vector<long> fields(const mem_stat &m) {
    return {m.memtotal,     m.memfree,    m.memshared, m.buffers,   m.cached,   m.swapcached,
            m.active,       m.inactive,   m.hightotal, m.highfree,  m.lowtotal, m.lowfree,
            m.swaptotal,    m.swapfree,   m.dirty,     m.writeback, m.mapped,   m.slab,
            m.committed_as, m.pagetables, m.hugetotal, m.hugefree,  m.hugesize};
}

TEST(MemParse, EveryFieldOfTheFixtures) {
    struct {
        const char *file;
        std::vector<long> want;
    } const cases[] = {
        // No MemShared, High or Low lines: -1. Cached is not the SwapCached
        // line, Active not Active(anon), Writeback not WritebackTmp.
        {"modern/meminfo.1",
         {24680652, 21733364, -1,     25248, 1710636, 0,      431552,  1585156, -1, -1, -1,  -1,
          0,        0,        239808, 0,     22352,   425536, 2169460, 243264,  0,  0,  2048}},
        // 2.4: MemShared and High/Low, but no SwapCached, Inactive (only
        // Inact_dirty ...), Dirty ... PageTables or huge pages. The byte
        // table before the keys matches none of them.
        {"old-kernels/meminfo-2.4.3-smp",
         {513152, 72812,  0,  3672, 223272, -1, 9920, -1, 0,  0,  513152, 72812,
          525304, 525304, -1, -1,   -1,     -1, -1,   -1, -1, -1, -1}},
        {"old-kernels/meminfo-2.6.13",
         {8124172, 23564,  -1,      7825944, 19216,    0,        25708,   7835548,
          0,       0,      8124172, 23564,   15631160, 15631160, 3145604, 176452,
          25624,   212116, 85112,   2560,    -1,       -1,       -1}},
        {"power-lpar/meminfo.1",
         {4148032, 873216,  -1,   102400, 1095680, 1984,   1007616, 475136, -1,  -1, -1,   -1,
          2097088, 2070464, 1472, 0,      61952,   180224, 912384,  9856,   100, 25, 16384}},
    };
    for (auto &c : cases) EXPECT_EQ(fields(meminfo_of(fixture(c.file))), c.want) << c.file;
}

TEST(MemParse, SearchRules) {
    struct {
        const char *text, *key;
        long want;
    } const cases[] = {
        {"MemTotal:          512 kB\n", "MemTotal", 512},
        {"MemTotal:512\n", "MemTotal", 512},
        {"SwapCached: 7 kB\nCached: 9 kB\n", "Cached", 9},
        {"Cached: 9 kB\nCached: 10 kB\n", "Cached", 9}, // the first in file order
        {"HugePages_Total:     100\n", "HugePages_Total", 100},
        {"MemFree: 5 kB", "MemFree", 5},     // no newline after the last line
        {"MemFree:\n6\n", "MemFree", -1},    // nothing to convert on its line
        {" MemFree: 5 kB\n", "MemFree", -1}, // the key must start the line
        {"", "MemFree", -1},
    };
    for (auto &c : cases) {
        split_text s(c.text);
        EXPECT_EQ(mem_search(s.line.data(), s.count(), c.key), c.want) << c.text;
    }
    EXPECT_EQ(mem_search(nullptr, 0, "MemTotal"), -1);
}

// A data root in a temporary directory, snapshots and screen for the
// sections.
class Memory : public ::testing::Test {
  protected:
    temp_root root{"zolt-mem"};
    pass_state ps;
    data *saved_p = nullptr, *saved_q = nullptr;

    void SetUp() override {
        zolt_reset();
        reread = 1;
        proc_init();
        saved_p = p;
        saved_q = q;
        p = &database[0];
        q = &database[1];
        p->mem = q->mem = mem_stat{};
        test_screen(40, 100);
        cfg.colour = 0;
        cfg.show_rrd = 0;
        loop = 1;
        timer = 1204725900;
        ps.x = 1;
        snprintf(cfg.run_name, sizeof(cfg.run_name), "%s", "alpha");
    }
    void TearDown() override {
        proc_init();
        reread = 0;
        p = saved_p;
        q = saved_q;
        zolt_reset();
    }
    void write_meminfo(const std::string &text) { root.write("/proc/meminfo", text); }
    std::string recorded(const char *name) {
        record_capture rec;
        section_pass(section_named(name), ps);
        return rec.text();
    }
};

TEST_F(Memory, CollectorReadsTheCachedFile) {
    write_meminfo(fixture("power-lpar/meminfo.1"));
    proc_read(P_MEMINFO);
    proc_mem();
    EXPECT_EQ(fields(p->mem), fields(meminfo_of(fixture("power-lpar/meminfo.1"))));
    EXPECT_EQ(proc_mem_search("Hugepagesize"), 16384);

    // A file never read holds no key.
    root.remove("/proc/meminfo");
    proc_init();
    proc[P_MEMINFO].line.clear();
    proc[P_MEMINFO].lines = 0;
    proc_read(P_MEMINFO);
    proc_mem();
    EXPECT_EQ(fields(p->mem), std::vector<long>(23, -1));
    EXPECT_TRUE(kernel_failures_take().empty()); // an absent file is no news
}

// A run that only serves draws and records nothing, yet reads, computes and
// serves the figures the recording would hold.
TEST_F(Memory, LiveFiguresWithoutAWriter) {
    write_meminfo(fixture("power-lpar/meminfo.1"));
    auto free_of = [](const metric_sink &s) {
        const auto &got = s.samples(metric_sink::family("zolt_mem_free_bytes"));
        return got.size() == 1 ? got[0].value : -1;
    };
    for (bool record : {false, true}) {
        metric_sink live;
        record_capture rec;
        section_pass(section_named("memory"), ps,
                     pass_writers{.panel = false, .record = record, .metrics = &live});
        std::string text = rec.text();
        EXPECT_EQ(text.substr(0, text.find(',', 15)), record ? "MEM,T0001,4050.8" : "");
        EXPECT_EQ(free_of(live), 852.8 * 1048576);
        // Swap, high and low memory the file lacks are left out.
        EXPECT_TRUE(live.samples(metric_sink::family("zolt_mem_high_size_bytes")).empty());
    }
}

TEST_F(Memory, Panel) {
    write_meminfo(fixture("modern/meminfo.1"));
    cfg.cursed = 1;
    section_pass(section_named("memory"), ps);
    // No High or Low lines: -0.0 MB, and 100.0 % of a missing pair; no swap
    // at all is 0.0 % free.
    std::vector<std::string> want = {
        " Memory Stats " + std::string(84, '-'),
        "                RAM     High      Low     Swap",
        " Total MB     24102.2     -0.0     -0.0      0.0",
        " Free  MB     21224.0     -0.0     -0.0      0.0",
        " Free Percent    88.1%   100.0%   100.0%     0.0%",
        "             MB                  MB                  MB",
        "                      Cached=  1670.5     Active=   421.4",
        " Buffers=    24.7 Swapcached=     0.0  Inactive =  1548.0",
        " Dirty  =   234.2 Writeback =     0.0  Mapped   =    21.8",
        " Slab   =   415.6 Commit_AS =  2118.6 PageTables=   237.6",
    };
    EXPECT_EQ(rows_text(padmem, 0, 10), want);
    EXPECT_EQ(ps.x, 11);
}

TEST_F(Memory, PanelFreeShares) {
    struct {
        const char *meminfo, *row2, *row4;
    } const cases[] = {
        {"MemTotal: 512 kB\nMemFree: 128 kB\nHighTotal: 2048 kB\nHighFree: 0 kB\n"
         "LowTotal: 1024 kB\nLowFree: 1024 kB\nSwapTotal: 4096 kB\nSwapFree: 1024 kB\n",
         " Total MB         0.5      2.0      1.0      4.0",
         " Free Percent    25.0%     0.0%   100.0%    25.0%"},
        // A later reading with shorter figures leaves nothing of the last.
        {"", " Total MB        -0.0     -0.0     -0.0     -0.0",
         " Free Percent   100.0%   100.0%   100.0%   100.0%"},
    };
    cfg.cursed = 1;
    for (auto &c : cases) {
        write_meminfo(c.meminfo);
        ps.x = 1;
        section_pass(section_named("memory"), ps);
        EXPECT_EQ(row_text(padmem, 2), c.row2) << c.meminfo;
        EXPECT_EQ(row_text(padmem, 4), c.row4) << c.meminfo;
    }
}

TEST_F(Memory, RecordLines) {
    write_meminfo(fixture("modern/meminfo.1"));
    cfg.cursed = 0;
    EXPECT_EQ(recorded("memory"),
              "MEM,T0001,24102.2,-0.0,-0.0,0.0,21224.0,-0.0,-0.0,0.0,-0.0,1670.5,421.4,-1.0,24.7,"
              "0.0,1548.0\n");
    cfg.show_rrd = 1;
    write_meminfo("MemTotal: 512 kB\n");
    EXPECT_EQ(recorded("memory"),
              "rrdtool update mem.rrd "
              "1204725900:0.5:-0.0:-0.0:-0.0:-0.0:-0.0:-0.0:-0.0:-0.0:-0.0:-0.0:-1.0:-0.0:-0.0:"
              "-0.0\n");
}

TEST_F(Memory, Header) {
    record_capture rec;
    mem_header();
    EXPECT_EQ(rec.text(), "MEM,Memory MB alpha,memtotal,hightotal,lowtotal,swaptotal,memfree,"
                          "highfree,lowfree,swapfree,memshared,cached,active,bigfree,buffers,"
                          "swapcached,inactive\n");
}

TEST_F(Memory, LargePagePanel) {
    cfg.cursed = 1;
    write_meminfo(fixture("modern/meminfo.1"));
    section_pass(section_named("large pages"), ps);
    std::vector<std::string> none = {
        " Large (Huge) Page Stats " + std::string(73, '-'),
        "  There are no Huge Pages",
        "  - see /proc/meminfo",
        "",
    };
    EXPECT_EQ(rows_text(padlarge, 0, 4), none);
    EXPECT_EQ(ps.x, 5);
    EXPECT_EQ(huge_peak, 0);

    // 100 pages of 16 MB, 25 free, then 10 free, then 40 free: the peak
    // keeps the most pages ever in use.
    struct {
        const char *file;
        std::vector<std::string> want;
    } const cases[] = {
        {"power-lpar/meminfo.1",
         {" Large (Huge) Page Stats " + std::string(73, '-'),
          " Total Pages=    100   100.0%   Huge Page Size =16384 KB",
          " Used  Pages=     75    75.0%   Used Pages Peak=75", " Free  Pages=     25    25.0%"}},
        {"power-lpar/meminfo.2",
         {" Large (Huge) Page Stats " + std::string(73, '-'),
          " Total Pages=    100   100.0%   Huge Page Size =16384 KB",
          " Used  Pages=     90    90.0%   Used Pages Peak=90", " Free  Pages=     10    10.0%"}},
    };
    for (auto &c : cases) {
        write_meminfo(fixture(c.file));
        section_pass(section_named("large pages"), ps);
        EXPECT_EQ(rows_text(padlarge, 0, 4), c.want) << c.file;
    }
    write_meminfo("HugePages_Total: 100\nHugePages_Free: 60\nHugepagesize: 16384 kB\n");
    section_pass(section_named("large pages"), ps);
    EXPECT_EQ(row_text(padlarge, 2), " Used  Pages=     40    40.0%   Used Pages Peak=90");
    EXPECT_EQ(huge_peak, 90);

    // The pages given back: the no-pages text alone, and the peak stays.
    write_meminfo(fixture("modern/meminfo.1"));
    section_pass(section_named("large pages"), ps);
    EXPECT_EQ(rows_text(padlarge, 0, 4), none);
    EXPECT_EQ(huge_peak, 90);
}

TEST_F(Memory, LargePageRecord) {
    cfg.cursed = 0;
    // No huge pages: neither header nor line, and the peak does not move.
    write_meminfo(fixture("modern/meminfo.1"));
    EXPECT_EQ(recorded("large pages"), "");
    EXPECT_FALSE(huge_header.done);

    write_meminfo(fixture("power-lpar/meminfo.1"));
    EXPECT_EQ(recorded("large pages"),
              "HUGEPAGES,Huge Page Use alpha,HugeTotal,HugeFree,HugeSizeMB\n"
              "HUGEPAGES,T0001,100,25,16.0\n");
    EXPECT_EQ(huge_peak, 0);
    // The header once; no rrdtool form.
    loop = 2;
    cfg.show_rrd = 1;
    write_meminfo(fixture("power-lpar/meminfo.2"));
    EXPECT_EQ(recorded("large pages"), "HUGEPAGES,1204725900,100,10,16.0\n");
}

// The peak is raised in the figures; the writers only format them and change
// neither the peak nor the snapshot.
TEST_F(Memory, LargePageWritersChangeNothing) {
    write_meminfo(fixture("power-lpar/meminfo.1"));
    const section &s = section_named("large pages");
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode ? "screen" : "recording");
        cfg.cursed = mode;
        s.read(ps);
        s.compute(ps);
        EXPECT_EQ(huge_peak, 75);
        const std::vector<long> now = fields(p->mem);
        record_capture rec;
        if (cfg.cursed)
            s.panel(ps);
        else
            s.record(ps);
        EXPECT_EQ(huge_peak, 75);
        EXPECT_EQ(fields(p->mem), now);
    }
}

} // namespace
