#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "control/reset.h"
#include "control/sections.h"
#include "core/pass.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/kernel_file.h"
#include "kernel/proc_cache.h"
#include "stats/memory/memory.h"
#include "support/support.h"

namespace {

const char *const names[37] = {
    "nr_dirty",
    "nr_writeback",
    "nr_unstable",
    "nr_page_table_pages",
    "nr_mapped",
    "nr_slab",
    "pgpgin",
    "pgpgout",
    "pswpin",
    "pswpout",
    "pgalloc_high",
    "pgalloc_normal",
    "pgalloc_dma",
    "pgfree",
    "pgactivate",
    "pgdeactivate",
    "pgfault",
    "pgmajfault",
    "pgrefill_high",
    "pgrefill_normal",
    "pgrefill_dma",
    "pgsteal_high",
    "pgsteal_normal",
    "pgsteal_dma",
    "pgscan_kswapd_high",
    "pgscan_kswapd_normal",
    "pgscan_kswapd_dma",
    "pgscan_direct_high",
    "pgscan_direct_normal",
    "pgscan_direct_dma",
    "pginodesteal",
    "slabs_scanned",
    "kswapd_steal",
    "kswapd_inodesteal",
    "pageoutrun",
    "allocstall",
    "pgrotated",
};

// The fields in their order, for one comparison of the whole record.
std::vector<long long> fields(const vm_stat &v) {
    return {v.nr_dirty,
            v.nr_writeback,
            v.nr_unstable,
            v.nr_page_table_pages,
            v.nr_mapped,
            v.nr_slab,
            v.pgpgin,
            v.pgpgout,
            v.pswpin,
            v.pswpout,
            v.pgalloc_high,
            v.pgalloc_normal,
            v.pgalloc_dma,
            v.pgfree,
            v.pgactivate,
            v.pgdeactivate,
            v.pgfault,
            v.pgmajfault,
            v.pgrefill_high,
            v.pgrefill_normal,
            v.pgrefill_dma,
            v.pgsteal_high,
            v.pgsteal_normal,
            v.pgsteal_dma,
            v.pgscan_kswapd_high,
            v.pgscan_kswapd_normal,
            v.pgscan_kswapd_dma,
            v.pgscan_direct_high,
            v.pgscan_direct_normal,
            v.pgscan_direct_dma,
            v.pginodesteal,
            v.slabs_scanned,
            v.kswapd_steal,
            v.kswapd_inodesteal,
            v.pageoutrun,
            v.allocstall,
            v.pgrotated};
}

// The text of a reading whose field i (in field order) holds base + i.
std::string numbered_text(long long base) {
    std::string text;
    for (int i = 0; i < 37; i++)
        text += std::string(names[i]) + " " + std::to_string(base + i) + "\n";
    return text;
}

vm_stat numbered(long long base) { return parse_vmstat(numbered_text(base).c_str()); }

TEST(VmParse, EveryFieldOfTheFixturesByName) {
    struct {
        const char *file;
        std::vector<long long> want;
    } const cases[] = {
        // A kernel of today: nr_free_pages and some thirty others come first,
        // nr_unstable is the last line, and the per-zone keys of old are gone
        // (pgalloc_dma32, pgsteal_kswapd and allocstall_normal are other keys).
        {"modern/vmstat.1",
         {59952,   0,      0,  60865,   5588, -1,  1667437, 2859180, 0,  0,  -1,   7063298, 0,
          7922065, 326709, 0,  8581557, 1858, -1,  -1,      -1,      -1, -1, -1,   -1,      -1,
          -1,      -1,     -1, -1,      0,    206, -1,      0,       0,  -1, 31529}},
        // 2.6.13 lists exactly these keys first, in this order.
        {"modern/vmstat-2.6.13.1",
         {787282, 44317,   0,      633,     6373, 53030,  263362, 5260352, 0, 0,
          0,      2448628, 1041,   2457343, 5775, 2113,   465679, 321,     0, 5940,
          33,     0,       148759, 0,       0,    153813, 1089,   0,       0, 0,
          0,      0,       148759, 0,       5304, 0,      0}},
    };
    for (auto &c : cases)
        EXPECT_EQ(fields(parse_vmstat(fixture(c.file).c_str())), c.want) << c.file;
}

TEST(VmParse, OrderAndOtherKeys) {
    // The same values in reverse order, with other keys between and keys
    // that only begin with one of ours.
    std::string text = "nr_dirty_threshold 999\nnr_dirty_background_threshold 998\n";
    for (int i = 36; i >= 0; i--)
        text += "nr_free_pages 5\n" + std::string(names[i]) + " " + std::to_string(100 + i) + "\n";
    text += "pgpgin 7\n"; // a second line of a key: the first one holds
    EXPECT_EQ(fields(parse_vmstat(text.c_str())), fields(numbered(100)));

    EXPECT_EQ(fields(parse_vmstat("")), std::vector<long long>(37, -1));
    vm_stat v = parse_vmstat("pgpgin\n12\npgpgout x\npswpin -3\npswpout 18446744073709551615\n"
                             "nr_dirty 4");
    EXPECT_EQ((std::vector<long long>{v.pgpgin, v.pgpgout, v.pswpin, v.pswpout, v.nr_dirty}),
              (std::vector<long long>{-1, -1, -3, 9223372036854775807LL, 4}));
}

TEST(VmParse, OneLine) {
    struct {
        const char *line, *key;
        long long want;
    } const cases[] = {
        {"pgpgin 1667437", "pgpgin", 1667437},
        {"pgpgin 1667437\npgpgout 5", "pgpgin", 1667437},
        {"pgpgin 8589934592", "pgpgin", 8589934592LL}, // past 32 bits
        {"pgpgin\t42", "pgpgin", 42},
        {"pgpgin ", "pgpgin", -1},
        {"pgpgin \n5", "pgpgin", -1}, // never the next line's number
        {"pgpgin", "pgpgin", -1},
        {"pgpgout 5", "pgpgin", -1},
        {"pgpgin_x 5", "pgpgin", -1},
    };
    for (auto &c : cases) EXPECT_EQ(read_vmline(c.line, c.key), c.want) << c.line;
}

// A data root in a temporary directory, snapshots and screen for the section.
class Vm : public ::testing::Test {
  protected:
    temp_root root{"zolt-vm"};
    pass_state ps;
    data *saved_p = nullptr, *saved_q = nullptr;

    void SetUp() override {
        zolt_reset();
        saved_p = p;
        saved_q = q;
        p = &database[0];
        q = &database[1];
        p->vm = q->vm = vm_stat{};
        test_screen(40, 100);
        cfg.colour = 0;
        cfg.show_rrd = 0;
        cfg.show_vm = 1;
        loop = 1;
        timer = 1204725900;
        ps.x = 1;
    }
    void TearDown() override {
        reread = 0;
        p = saved_p;
        q = saved_q;
        zolt_reset();
    }
    void write_vmstat(const std::string &text) { root.write("/proc/vmstat", text); }
    // One pass of the section as the loop runs it, the buffers exchanged after.
    std::string pass() {
        record_capture rec;
        ps.x = 1;
        section_pass(section_named("virtual memory"), ps);
        std::string out = rec.text();
        std::swap(p, q);
        loop++;
        return out;
    }
    std::vector<std::string> panel() { return rows_text(padpage, 0, 11); }
};

TEST_F(Vm, ReadsTheWholeFileByName) {
    // The file is kept open between readings: it is seen gone where each
    // reading opens it again (as in the seam's stepped runs).
    reread = 1;
    // Far longer than one buffer, with the keys at the end.
    std::string text;
    for (int i = 0; i < 2000; i++) text += "nr_other_key_" + std::to_string(i) + " 1\n";
    text += fixture("modern/vmstat-2.6.13.1");
    write_vmstat(text);
    EXPECT_EQ(read_vmstat(), 1);
    EXPECT_EQ(fields(p->vm), fields(parse_vmstat(fixture("modern/vmstat-2.6.13.1").c_str())));

    root.remove("/proc/vmstat");
    vm_stat before = p->vm;
    EXPECT_EQ(read_vmstat(), -1);
    EXPECT_TRUE(kernel_failures_take().empty()); // an absent file is no news
    EXPECT_EQ(fields(p->vm), fields(before));
}

const std::string title = " Virtual-Memory " + std::string(82, '-');

TEST_F(Vm, Panel) {
    cfg.cursed = 1;
    write_vmstat(fixture("modern/vmstat-2.6.13.1"));
    pass();
    EXPECT_EQ(panel(), (std::vector<std::string>{title, "", "  Please wait - collecting data", "",
                                                 "", "", "", "", "", "", ""}));
    EXPECT_EQ(ps.x, 12);
    // The next pass compares with this reading.
    EXPECT_EQ(ps.vm_read.last, 1);

    // 10 s of eight dd writers on 2.6.13: differences, not rates; levels as
    // they stand.
    write_vmstat(fixture("modern/vmstat-2.6.13.2"));
    pass();
    std::vector<std::string> want = {
        title,
        "nr_dirty    =   786397 pgpgin      =      20                High Normal    DMA",
        "nr_writeback=    44233 pgpgout     = 2575380  alloc            0 643059   1379",
        "nr_unstable =        0 pgpswpin    =       0  refill           0  22325    117",
        "nr_table_pgs=      640 pgpswpout   =       0  steal            0 641150   1388",
        "nr_mapped   =     6406 pgfree      =  643984  scan_kswapd      0 750288   3861",
        "nr_slab     =    53027 pgactivate  =      42  scan_direct      0      0      0",
        "                       pgdeactivate=     805",
        "allocstall  =        0 pgfault     =     590  kswapd_steal     = 642538",
        "pageoutrun  =    22995 pgmajfault  =       1  kswapd_inodesteal=      0",
        "slabs_scanned=    1152 pgrotated   =     562  pginodesteal     =      0",
    };
    EXPECT_EQ(panel(), want);
}

TEST_F(Vm, PanelWaitsAfterAFailureOrAPause) {
    cfg.cursed = 1;
    const std::vector<std::string> failed = {
        title,
        "",
        "  Virtual Memory stats not supported with this kernel",
        "  /proc/vmstat only seems to appear in 2.6 onwards",
        "",
        "",
        "",
        "",
        "",
        "",
        ""};
    const std::string waiting = "  Please wait - collecting data";

    pass();
    EXPECT_EQ(panel(), failed);
    pass();
    EXPECT_EQ(panel(), failed);
    // The first good reading after failures has nothing to compare with.
    write_vmstat("pgpgin 100\n");
    pass();
    EXPECT_EQ(panel()[2], waiting);
    write_vmstat("pgpgin 600\n");
    pass();
    EXPECT_EQ(panel()[1].substr(23, 21), "pgpgin      =     500");
    // Switched off for a pass: the reading before that is two passes old.
    loop++;
    write_vmstat("pgpgin 900\n");
    pass();
    EXPECT_EQ(panel()[2], waiting);
    write_vmstat("pgpgin 1000\n");
    pass();
    EXPECT_EQ(panel()[1].substr(23, 21), "pgpgin      =     100");
    // Missing keys: a level and a difference both show -1, not counted.
    EXPECT_EQ(panel()[2],
              "nr_writeback=       -1 pgpgout     =      -1  alloc           -1     -1     -1");
}

TEST_F(Vm, RecordLines) {
    cfg.cursed = 0;
    const std::string header =
        "VM,Paging and Virtual Memory,nr_dirty,nr_writeback,nr_unstable,nr_page_table_pages,"
        "nr_mapped,nr_slab,pgpgin,pgpgout,pswpin,pswpout,pgfree,pgactivate,pgdeactivate,pgfault,"
        "pgmajfault,pginodesteal,slabs_scanned,kswapd_steal,kswapd_inodesteal,pageoutrun,"
        "allocstall,pgrotated,pgalloc_high,pgalloc_normal,pgalloc_dma,pgrefill_high,"
        "pgrefill_normal,pgrefill_dma,pgsteal_high,pgsteal_normal,pgsteal_dma,pgscan_kswapd_high,"
        "pgscan_kswapd_normal,pgscan_kswapd_dma,pgscan_direct_high,pgscan_direct_normal,"
        "pgscan_direct_dma\n";
    // Field i (in field order) holds 1000 + i, and grows by i + 1: the
    // columns show which field went where.
    std::string first, second;
    for (int i = 0; i < 37; i++) {
        first += std::string(names[i]) + " " + std::to_string(1000 + i) + "\n";
        second += std::string(names[i]) + " " + std::to_string(1000 + 2 * i + 1) + "\n";
    }
    // Before the first pass the previous record is zero: the first line is
    // its own baseline, not the totals since boot.
    write_vmstat(first);
    EXPECT_EQ(pass(), header + "VM,T0001,1000,1001,1002,1003,1004,1005,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
                               "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n");
    write_vmstat(second);
    // Levels now, then the differences in the header's order.
    EXPECT_EQ(pass(), "VM,T0002,1001,1003,1005,1007,1009,1011,7,8,9,10,14,15,16,17,18,31,32,33,34,"
                      "35,36,37,11,12,13,19,20,21,22,23,24,25,26,27,28,29,30\n");
    cfg.show_rrd = 1;
    write_vmstat(fixture("modern/vmstat.1"));
    pass();
    write_vmstat(fixture("modern/vmstat.2"));
    // The counters this kernel does not keep (kswapd_steal, allocstall, the
    // high zone, the refill and steal counters, the zone scans) are -1.
    EXPECT_EQ(pass(), "rrdtool update vm.rrd 1204725900:59989:0:0:60936:6260:-1:360:713296:0:0:"
                      "42058:24:0:76938:5:0:0:-1:0:0:-1:0:-1:35269:0:-1:-1:-1:-1:-1:-1:-1:-1:-1:"
                      "-1:-1:-1\n");
}

// pgpgin wraps at 2^32 (a 32-bit kernel), pgfault is past 2^32 (a 64-bit
// one), pswpin was reset and shows the drop, the keys not kept stay -1.
TEST_F(Vm, RecordedGrowthAcrossAndPastTwoToTheThirtyTwo) {
    cfg.cursed = 0;
    write_vmstat("pgpgin 4294967000\npswpin 1000\npgfault 5000000000\n");
    pass();
    write_vmstat("pgpgin 100\npswpin 10\npgfault 5000001000\n");
    EXPECT_EQ(pass(), "VM,T0002,-1,-1,-1,-1,-1,-1,396,-1,-990,-1,-1,-1,-1,1000,-1,-1,-1,-1,-1,-1,"
                      "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1\n");
}

TEST_F(Vm, RecordingWithoutTheFileStopsForGood) {
    cfg.cursed = 0;
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(cfg.show_vm, 0);
    EXPECT_FALSE(vm_header.done);
}

// The writers only format this pass's figures: the read step alone switches
// a recording without the file off, and no writer changes a snapshot or a
// setting (the first line of a recording is its own baseline without
// becoming the previous reading).
TEST_F(Vm, WritersChangeNoSnapshotOrSetting) {
    struct {
        int cursed;
        bool file;
        int show_vm_after_read;
    } const cases[] = {{0, true, 1}, {0, false, 0}, {1, true, 1}, {1, false, 1}};
    const section &s = section_named("virtual memory");
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "cursed " << c.cursed << " file " << c.file);
        cfg.cursed = c.cursed;
        cfg.show_vm = 1;
        memory_reset();
        ps = pass_state{};
        ps.x = 1;
        p->vm = numbered(0);
        q->vm = numbered(500);
        if (c.file)
            write_vmstat(numbered_text(1000));
        else
            root.remove("/proc/vmstat");
        s.read(ps);
        EXPECT_EQ(cfg.show_vm, c.show_vm_after_read);
        s.compute(ps);
        const std::vector<long long> now = fields(p->vm), before = fields(q->vm);
        record_capture rec;
        if (cfg.cursed)
            s.panel(ps);
        else
            s.record(ps);
        EXPECT_EQ(fields(p->vm), now);
        EXPECT_EQ(fields(q->vm), before);
        EXPECT_EQ(cfg.show_vm, c.show_vm_after_read);
    }
}

} // namespace
