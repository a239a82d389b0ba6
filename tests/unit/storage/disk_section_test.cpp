#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/sections.h"
#include "record/record.h"
#include "stats/storage/disk_section.h"
#include "storage/disk_test_support.h"
#include "support/support.h"

namespace {

std::string rep(int n, char c) { return std::string(static_cast<size_t>(n), c); }

std::string rates_text(const disk_rates &r) {
    char t[128];
    snprintf(t, sizeof(t), "%.1f %.1f %.1f %.1f %llu", r.busy, r.read, r.write, r.xfers, r.size);
    return t;
}

TEST(DiskRates, GrowthOverTheInterval) {
    dsk_stat then{}, now{};
    then.dk_time = 100, then.dk_rkb = 1000, then.dk_wkb = 0, then.dk_xfers = 10;
    now.dk_time = 300, now.dk_rkb = 1800, now.dk_wkb = 400, now.dk_xfers = 110;
    // Growth is divided by 4 seconds: 200 of busy time gives 50.0, 800 KB read gives 200.0, 400 KB
    // written gives 100.0 and 100 transfers give 25.0. Size is (800 + 400) / 100 = 12 KB. Busy
    // time counts in units of 10 ms, so growth per second is already a percentage.
    EXPECT_EQ(rates_text(rates_of(now, &then, 4.0)), "50.0 200.0 100.0 25.0 12");
    // No earlier reading, or no time between them: no rate.
    EXPECT_EQ(rates_text(rates_of(now, nullptr, 4.0)), "0.0 0.0 0.0 0.0 0");
    EXPECT_EQ(rates_text(rates_of(now, &then, 0.0)), "0.0 0.0 0.0 0.0 0");
    // A counter that went backwards grows by nothing.
    EXPECT_EQ(rates_text(rates_of(then, &now, 4.0)), "0.0 0.0 0.0 0.0 0");
    // A plain unsigned subtraction would wrap to a huge number here.
    EXPECT_EQ(disk_delta(5, 7), 0u);
}

// Counters past 2^32 (a 64-bit kernel's, read by any build) and across the
// wrap at 2^32 of a 32-bit kernel's, over one second.
TEST(DiskRates, CountersPastAndAcrossTwoToTheThirtyTwo) {
    const unsigned long long top = 4294967296ULL;
    const struct {
        std::string then, now, rates;
    } cases[] = {
        // The disk that had written 5,007,953,056 sectors since boot.
        {dsline(0, "sda", 1, 0, 100000000, 5007953056ULL, 1000),
         dsline(0, "sda", 1, 0, 100001000, 5007953056ULL + 8184218, 1500),
         "50.0 0.0 4092109.0 1000.0 4092"},
        // Reads, sectors read and milliseconds doing I/O wrap.
        {dsline(0, "sda", top - 100, top - 1000, 50, 8, top - 500),
         dsline(0, "sda", 300, 3000, 50, 8, 200), "70.0 2000.0 0.0 400.0 5"},
        // Sectors written wrap from an odd count: the halves still add up.
        {dsline(0, "sda", 1, 0, 10, top - 3, 0), dsline(0, "sda", 1, 0, 20, 5, 0),
         "0.0 0.0 4.0 10.0 0"},
        // Counters that went back by less than half the range were reset.
        {dsline(0, "sda", 1000000, 2000000, 10, 10, 5000), dsline(0, "sda", 10, 20, 10, 10, 50),
         "0.0 0.0 0.0 0.0 0"},
    };
    for (const auto &c : cases) {
        dsk_stat then{}, now{};
        diskstats_line(c.then.c_str(), then);
        diskstats_line(c.now.c_str(), now);
        EXPECT_EQ(rates_text(rates_of(now, &then, 1.0)), c.rates) << c.then << c.now;
    }
}

class DiskPass : public DiskMachine {
  protected:
    void SetUp() override {
        DiskMachine::SetUp();
        ps.elapsed = 1.0;
    }
    std::string rates_now(const char *name) {
        for (int i = 0; i < disks; i++)
            if (strcmp(p->dk[i].dk_name, name) == 0)
                return rates_text(rates_of(p->dk[i], disk_then(i), 1.0));
        return "not listed";
    }
    // One pass of the section over a new reading.
    void pass(const std::string &diskstats) {
        write("/proc/diskstats", diskstats);
        std::swap(p, q);
        section_pass(section_named("disks"), ps);
        loop++;
    }
};

// sdb's first I/O puts it between sda and sdc; sdc keeps its own growth.
TEST_F(DiskPass, ADeviceAppearingInTheMiddleKeepsEveryOtherOnItsOwn) {
    // Figures per device: sda grows by 100 ms, 20 sectors and 10 transfers, which is 10 %, 10 KB/s
    // and 1 KB per transfer. sdc grows by 500 ms, 400 sectors and 100 transfers, which is 50 %,
    // 200 KB/s and 2 KB.
    first_reading(dsline(0, "sda", 10, 0, 0, 0, 100) + dsline(32, "sdc", 1000, 2000, 0, 0, 5000));
    reading(dsline(0, "sda", 20, 20, 0, 0, 200) + dsline(16, "sdb", 7, 14, 0, 0, 70) +
            dsline(32, "sdc", 1100, 2400, 0, 0, 5500));
    EXPECT_EQ(rates_now("sda"), "10.0 10.0 0.0 10.0 1");
    EXPECT_EQ(rates_now("sdb"), "0.0 0.0 0.0 0.0 0"); // no earlier reading: a baseline
    EXPECT_EQ(rates_now("sdc"), "50.0 200.0 0.0 100.0 2");
    reading(dsline(0, "sda", 20, 20, 0, 0, 200) + dsline(16, "sdb", 17, 34, 0, 0, 170) +
            dsline(32, "sdc", 1100, 2400, 0, 0, 5500));
    // The second sight of sdb is compared with its baseline: 100 ms more busy time, 20 more
    // sectors and 10 more transfers.
    EXPECT_EQ(rates_now("sdb"), "10.0 10.0 0.0 10.0 1");
    EXPECT_EQ(rates_now("sdc"), "0.0 0.0 0.0 0.0 0");
}

TEST_F(DiskPass, ADeviceVanishingLeavesTheOthersTheirFigures) {
    first_reading(dsline(0, "sda", 10, 0, 0, 0, 100) + dsline(16, "sdb", 500, 0, 0, 0, 900) +
                  dsline(32, "sdc", 1000, 2000, 0, 0, 5000));
    // sdc moves from position 2 to 1, where sdb was. Compared by position it would show 5500 - 900
    // = 4600 ms of busy time, or 460 %.
    reading(dsline(0, "sda", 20, 20, 0, 0, 200) + dsline(32, "sdc", 1100, 2400, 0, 0, 5500));
    EXPECT_EQ(rates_now("sda"), "10.0 10.0 0.0 10.0 1");
    EXPECT_EQ(rates_now("sdb"), "not listed");
    EXPECT_EQ(rates_now("sdc"), "50.0 200.0 0.0 100.0 2");
}

TEST_F(DiskPass, AReadingAfterAPassWithoutOneIsABaseline) {
    first_reading(dsline(0, "sda", 10, 0, 0, 0, 100));
    reading(dsline(0, "sda", 20, 20, 0, 0, 200));
    EXPECT_FALSE(ps.disk_read.baseline);
    loop++; // a pass with every disk view off
    std::swap(p, q);
    reading(dsline(0, "sda", 90, 20, 0, 0, 900));
    EXPECT_TRUE(ps.disk_read.baseline);
    EXPECT_EQ(rates_now("sda"), "0.0 0.0 0.0 0.0 0");
    // The one after compares with the reading that was taken last.
    reading(dsline(0, "sda", 95, 30, 0, 0, 950));
    EXPECT_EQ(rates_now("sda"), "5.0 5.0 0.0 5.0 1");
}

TEST_F(DiskPass, PeaksMoveWithTheirDevice) {
    first_reading(dsline(0, "sda", 10, 0, 0, 0, 100) + dsline(32, "sdc", 1000, 0, 0, 0, 100));
    // The peak tables are indexed by position, so sda is 0 and sdc is 1 at this point. The values
    // are arbitrary but distinct, to show which device each one follows.
    disk_busy_peak[0] = 11;
    disk_busy_peak[1] = 33;
    disk_rate_peak[1] = 330;
    // sdb pushes sdc from 1 to 2. Its peaks must move with it, and the slot it left has to start
    // at 0 for sdb. The counters of sda and sdc stay the same, so no new activity affects the
    // result.
    reading(dsline(0, "sda", 10, 0, 0, 0, 100) + dsline(16, "sdb", 7, 14, 0, 0, 70) +
            dsline(32, "sdc", 1000, 0, 0, 0, 100));
    EXPECT_EQ(disk_busy_peak[0], 11);
    EXPECT_EQ(disk_busy_peak[1], 0);
    EXPECT_EQ(disk_busy_peak[2], 33);
    EXPECT_EQ(disk_rate_peak[2], 330);
    reading(dsline(32, "sdc", 1000, 0, 0, 0, 100));
    // With sdc alone in the list its peak returns to position 0. The slots behind it are cleared,
    // so a device that appears there later inherits nothing.
    EXPECT_EQ(disk_busy_peak[0], 33);
    EXPECT_EQ(disk_busy_peak[1], 0);
    EXPECT_EQ(disk_busy_peak[2], 0);
}

TEST(DiskMap, Bands) {
    const struct {
        double busy;
        char ch;
    } cases[] = {{80.1, '#'}, {80.0, 'X'}, {60.5, 'X'}, {60.0, 'O'}, {40.1, 'O'}, {35, 'o'},
                 {25, '+'},   {15, '-'},   {5.1, '.'},  {5.0, '_'},  {0, '_'}};
    for (auto &c : cases) EXPECT_EQ(map_char(c.busy), c.ch) << c.busy;
    const struct {
        const char *name;
        int n;
    } numbers[] = {{"hdisk70", 70}, {"hdisk0", 0},   {"sda", 0},    {"nvme0n1", 0},
                   {"hdisk", 0},    {"abcde-3", -3}, {"loop12", 2}, {"md127", 0}};
    for (auto &c : numbers) EXPECT_EQ(disk_number(c.name), c.n) << c.name;
}

class DiskScreen : public DiskPass {
  protected:
    void SetUp() override {
        DiskPass::SetUp();
        test_screen(60, 160);
        cfg.cursed = 1;
        werase(padmap);
        werase(paddisk);
        werase(padverb);
    }
};

TEST_F(DiskScreen, MapCellsOfNamedAndNumberedDisks) {
    first_reading(dsline(0, "hdisk70", 1, 0, 0, 0, 0) + dsline(1, "sda", 1, 0, 0, 0, 0));
    cfg.show_diskmap = 1;
    ps.x = 1;
    pass(dsline(0, "hdisk70", 2, 0, 0, 0, 450) + dsline(1, "sda", 2, 0, 0, 0, 250));
    EXPECT_EQ(mapmax, 70);
    EXPECT_EQ(ps.x, 6); // 5 rows high
    EXPECT_EQ(row_text(padmap, 4), std::string(19, ' ') + "O");
    EXPECT_EQ(row_text(padmap, 3), "hdisk0 to 63 +");
    EXPECT_EQ(row_text(padmap, 2),
              "             0123456789012345678901234567890123456789012345678901234567890123");
    EXPECT_EQ(row_text(padmap, 0).substr(0, 20), " Disk %Busy Map ----");
}

TEST_F(DiskScreen, GraphBarsSplitByDirection) {
    const struct {
        disk_rates r;
        unsigned long long dk_time;
        double peak;
        std::string bar;
    } cases[] = {
        // w = 22.5 and rd = 7.5 give 12 and 4; the peak marker is drawn over
        // the last R.
        {{30, 10, 30, 1, 0}, 300, 30, "|" + rep(12, 'W') + rep(3, 'R') + ">" + rep(33, ' ') + "|"},
        {{30, 10, 30, 1, 0},
         300,
         80,
         "|" + rep(12, 'W') + rep(4, 'R') + rep(24, ' ') + ">" + rep(8, ' ') + "|"},
        // The closing bar is drawn last; a peak of 100 stands beyond it.
        {{100, 0, 30, 1, 0}, 300, 150, "|" + rep(49, 'W') + "|>"},
        {{0, 10, 30, 1, 0}, 0, 0, "|>disk busy not available" + rep(25, ' ') + "|"},
        // Busy time the source has, but no transfers worth a bar.
        {{0, 0, 0, 0, 0}, 5, 4, "|  >" + rep(46, ' ') + "|"},
    };
    for (auto c : cases) {
        werase(paddisk);
        double peak = c.peak;
        graph_row(paddisk, 2, "sda", c.r, c.dk_time, peak);
        EXPECT_EQ(row_text(paddisk, 2).substr(27), c.bar) << c.r.busy;
    }
}

// The graph's scale ends at 100 %: a peak it draws is kept within it, one it
// does not draw (an idle disk off the rows) is kept as it was.
TEST_F(DiskScreen, TheGraphKeepsItsDrawnPeaksWithinItsScale) {
    first_reading(dsline(0, "sda", 1, 0, 0, 0, 0) + dsline(1, "sdb", 1, 0, 0, 0, 0));
    cfg.show_disk = disk_graph;
    cfg.show_all = 0;
    disk_busy_peak[0] = disk_busy_peak[1] = 150;
    pass(dsline(0, "sda", 2, 8, 0, 0, 500) + dsline(1, "sdb", 1, 0, 0, 0, 0));
    EXPECT_EQ(disk_busy_peak[0], 100);
    EXPECT_EQ(disk_busy_peak[1], 150);
    EXPECT_EQ(row_text(paddisk, 2).substr(27), "|" + rep(25, 'R') + rep(24, ' ') + "|>");
}

TEST_F(DiskScreen, StatisticsTableWithPeaksAndShortNames) {
    first_reading(dsline(0, "dm-0-volume1", 1, 0, 0, 0, 0) + dsline(1, "sdb", 1, 0, 0, 0, 0));
    cfg.show_disk = disk_stats;
    pass(dsline(0, "dm-0-volume1", 101, 800, 0, 1600, 500) + dsline(1, "sdb", 1, 0, 0, 0, 0));
    EXPECT_EQ(row_text(paddisk, 0).substr(0, 60),
              " Disk I/O -----(/proc/diskstats)--------all data is Kbytes p");
    EXPECT_EQ(row_text(paddisk, 1),
              "DiskName Busy    Read    Write       Xfers   Size  Peak%  Peak-RW    InFlight");
    EXPECT_EQ(row_text(paddisk, 2),
              "-volume1  50%    400.0    800.0KB/s  100.0  12.0KB   50%    1200.0KB/s   0");
    EXPECT_EQ(row_text(paddisk, 3),
              "sdb        0%      0.0      0.0KB/s    0.0   0.0KB    0%       0.0KB/s   0");
    EXPECT_EQ(ps.x, 4);
}

TEST_F(DiskScreen, IdleDisksWithoutRowsStillCountForPeaksAndTheTopDisk) {
    first_reading(dsline(0, "sda", 1, 0, 0, 0, 0) + dsline(1, "sdb", 1, 0, 0, 0, 0));
    cfg.show_disk = disk_graph;
    cfg.show_all = 0;
    cfg.show_verbose = 1;
    ps.elapsed = 2.0;
    pass(dsline(0, "sda", 2, 0, 0, 0, 10) + dsline(1, "sdb", 1, 0, 0, 0, 0));
    EXPECT_EQ(ps.x, 2); // title and heading only
    EXPECT_EQ(disk_busy_peak[0], 0.5);
    EXPECT_EQ(row_text(padverb, 3), "     OK -> Top Disk      sda %busy   0.5%       >40%    >60%");
}

TEST_F(DiskScreen, TopDiskVerdicts) {
    const struct {
        double busy;
        const char *verdict;
    } cases[] = {
        {0, "     OK"}, {40, "     OK"}, {40.1, "Warning"}, {60, "Warning"}, {60.1, " DANGER"}};
    for (auto &c : cases) {
        verbose_disk(c.busy, c.busy ? "nvme0n1" : "");
        EXPECT_EQ(row_text(padverb, 3).substr(0, 7), c.verdict) << c.busy;
    }
    verbose_disk(0, "");
    EXPECT_EQ(row_text(padverb, 3), "     OK -> Top Disk          %busy   0.0%       >40%    >60%");
}

class DiskRecord : public DiskPass {
  protected:
    record_capture out;
    void SetUp() override {
        DiskPass::SetUp();
        cfg.cursed = 0;
        cfg.show_disk = disk_stats;
    }
    std::string header() {
        disk_header();
        return out.text();
    }
};

TEST_F(DiskRecord, ThreeDisksTwoPerLine) {
    cfg.disks_per_line = 3; // the smallest -l gives; two groups need four disks
    first_reading(dsline(0, "sda", 1, 0, 0, 0, 0) + dsline(1, "sdb", 1, 0, 0, 0, 0) +
                  dsline(2, "sdc", 1, 0, 0, 0, 0) + dsline(3, "sdd", 1, 0, 0, 0, 0));
    EXPECT_EQ(
        header(),
        "\nDISKBUSY,Disk %Busy alpha,sda,sdb,sdc\nDISKBUSY1,Disk %Busy alpha,sdd"
        "\nDISKREAD,Disk Read KB/s alpha,sda,sdb,sdc\nDISKREAD1,Disk Read KB/s alpha,sdd"
        "\nDISKWRITE,Disk Write KB/s alpha,sda,sdb,sdc\nDISKWRITE1,Disk Write KB/s alpha,sdd"
        "\nDISKXFER,Disk transfers per second alpha,sda,sdb,sdc"
        "\nDISKXFER1,Disk transfers per second alpha,sdd"
        "\nDISKBSIZE,Disk Block Size alpha,sda,sdb,sdc\nDISKBSIZE1,Disk Block Size alpha,sdd\n");
    pass(dsline(0, "sda", 11, 20, 0, 0, 1500) + dsline(1, "sdb", 1, 0, 0, 0, 0) +
         dsline(2, "sdc", 1, 0, 0, 0, 0) + dsline(3, "sdd", 3, 8, 2, 8, 400));
    std::string all = out.text();
    EXPECT_EQ(all.substr(all.find("DISKBUSY,T")), "DISKBUSY,T0001,101.00,0.0,0.0\n"
                                                  "DISKBUSY1,T0001,40.0\n"
                                                  "DISKREAD,T0001,10.0,0.0,0.0\n"
                                                  "DISKREAD1,T0001,4.0\n"
                                                  "DISKWRITE,T0001,0.0,0.0,0.0\n"
                                                  "DISKWRITE1,T0001,4.0\n"
                                                  "DISKXFER,T0001,10.0,0.0,0.0\n"
                                                  "DISKXFER1,T0001,4.0\n"
                                                  "DISKBSIZE,T0001,1.0,0.0,0.0\n"
                                                  "DISKBSIZE1,T0001,2.0\n");
}

TEST_F(DiskRecord, TheRrdtoolForm) {
    cfg.show_rrd = 1;
    first_reading(dsline(0, "sda", 1, 0, 0, 0, 0) + dsline(1, "sdb", 1, 0, 0, 0, 0));
    pass(dsline(0, "sda", 11, 20, 0, 0, 1500) + dsline(1, "sdb", 3, 8, 2, 8, 400));
    EXPECT_EQ(out.text(), "rrdtool update diskbusy.rrd 1204725900:U:40.0\n"
                          "rrdtool update diskread.rrd 1204725900:10.0:4.0\n"
                          "rrdtool update diskwrite.rrd 1204725900:0.0:4.0\n"
                          "rrdtool update diskxfer.rrd 1204725900:10.0:4.0\n"
                          "rrdtool update diskbsize.rrd 1204725900:1.0:2.0\n");
}

// A disk busy the whole interval is a true figure; only past it is the
// figure impossible and marked. Over 10 s a hundredth of busy time is 0.1 %.
TEST_F(DiskRecord, BusyAtAndJustPastTheWholeInterval) {
    const struct {
        unsigned long ms;
        const char *csv, *rrd;
    } cases[] = {
        {9990, ",99.9", ":99.9"},
        {10000, ",100.0", ":100.0"},
        {10010, ",101.00", ":U"},
    };
    ps.elapsed = 10.0;
    for (auto &c : cases) {
        for (int rrd = 0; rrd < 2; rrd++) {
            cfg.show_rrd = rrd;
            size_t from = out.text().size();
            first_reading(dsline(0, "sda", 1, 0, 0, 0, 0));
            pass(dsline(0, "sda", 1, 0, 0, 0, c.ms));
            std::string all = out.text().substr(from);
            std::string busy = all.substr(0, all.find('\n'));
            std::string want = rrd ? std::string("rrdtool update diskbusy.rrd 1204725900") + c.rrd
                                   : std::string("DISKBUSY,T0001") + c.csv;
            EXPECT_EQ(busy, want) << c.ms << " ms";
        }
    }
    cfg.show_rrd = 0;
}

TEST_F(DiskRecord, ColumnsKeepTheirDevices) {
    first_reading(dsline(0, "sda", 1, 0, 0, 0, 0) + dsline(32, "sdc", 1, 0, 0, 0, 0) +
                  dsline(48, "sdd", 1, 0, 0, 0, 0));
    EXPECT_EQ(header().substr(0, 37), "\nDISKBUSY,Disk %Busy alpha,sda,sdc,sd");
    // sdb comes between sda and sdc, sdd is gone.
    pass(dsline(0, "sda", 1, 0, 0, 0, 100) + dsline(16, "sdb", 5, 0, 0, 0, 800) +
         dsline(32, "sdc", 1, 0, 0, 0, 300));
    pass(dsline(0, "sda", 1, 0, 0, 0, 100) + dsline(16, "sdb", 5, 0, 0, 0, 800) +
         dsline(32, "sdc", 1, 0, 0, 0, 300));
    // sdb gets a new last column, announced by the header lines written
    // again; sdd keeps its column, empty while it is away; each is named once.
    std::string all = out.text();
    std::string lines = all.substr(all.find("ERROR"));
    EXPECT_EQ(
        lines,
        "ERROR,T0001, disk sdb appeared after the header line: recorded in a new last column\n"
        "ERROR,T0001, disk sdd has gone: no values while it is away\n"
        "DISKBUSY,Disk %Busy alpha,sda,sdc,sdd,sdb\n"
        "DISKREAD,Disk Read KB/s alpha,sda,sdc,sdd,sdb\n"
        "DISKWRITE,Disk Write KB/s alpha,sda,sdc,sdd,sdb\n"
        "DISKXFER,Disk transfers per second alpha,sda,sdc,sdd,sdb\n"
        "DISKBSIZE,Disk Block Size alpha,sda,sdc,sdd,sdb\n"
        "DISKBUSY,T0001,10.0,30.0,,\n"
        "DISKREAD,T0001,0.0,0.0,,\n"
        "DISKWRITE,T0001,0.0,0.0,,\n"
        "DISKXFER,T0001,0.0,0.0,,\n"
        "DISKBSIZE,T0001,0.0,0.0,,\n"
        "DISKBUSY,T0002,0.0,0.0,,0.0\n"
        "DISKREAD,T0002,0.0,0.0,,0.0\n"
        "DISKWRITE,T0002,0.0,0.0,,0.0\n"
        "DISKXFER,T0002,0.0,0.0,,0.0\n"
        "DISKBSIZE,T0002,0.0,0.0,,0.0\n");
}

TEST_F(DiskRecord, ComingAndGoingInTheRrdtoolForm) {
    cfg.show_rrd = 1;
    cfg.seconds = 10;
    first_reading(dsline(0, "sda", 1, 0, 0, 0, 0) + dsline(16, "sdb", 1, 0, 0, 0, 0));
    pass(dsline(0, "sda", 11, 0, 0, 0, 100) + dsline(32, "dm-0", 1, 0, 0, 0, 0));
    pass(dsline(0, "sda", 11, 0, 0, 0, 100) + dsline(32, "dm-0", 3, 0, 0, 0, 200));
    EXPECT_EQ(out.text(),
              "# disk dm-0 appeared after the header line: recorded in a new last column\n"
              "rrdtool tune diskbusy.rrd DS:dm_0_3:GAUGE:20:U:U\n"
              "rrdtool tune diskread.rrd DS:dm_0_3:GAUGE:20:U:U\n"
              "rrdtool tune diskwrite.rrd DS:dm_0_3:GAUGE:20:U:U\n"
              "rrdtool tune diskxfer.rrd DS:dm_0_3:GAUGE:20:U:U\n"
              "rrdtool tune diskbsize.rrd DS:dm_0_3:GAUGE:20:U:U\n"
              "# disk sdb has gone: no values while it is away\n"
              "rrdtool update diskbusy.rrd 1204725900:10.0:U:U\n"
              "rrdtool update diskread.rrd 1204725900:0.0:U:U\n"
              "rrdtool update diskwrite.rrd 1204725900:0.0:U:U\n"
              "rrdtool update diskxfer.rrd 1204725900:10.0:U:U\n"
              "rrdtool update diskbsize.rrd 1204725900:0.0:U:U\n"
              "rrdtool update diskbusy.rrd 1204725900:0.0:U:20.0\n"
              "rrdtool update diskread.rrd 1204725900:0.0:U:0.0\n"
              "rrdtool update diskwrite.rrd 1204725900:0.0:U:0.0\n"
              "rrdtool update diskxfer.rrd 1204725900:0.0:U:2.0\n"
              "rrdtool update diskbsize.rrd 1204725900:0.0:U:0.0\n");
}

TEST_F(DiskRecord, ThreeHundredDisks) {
    tables_of(512);
    cfg.diskmax = 512;
    std::string text;
    for (int i = 0; i < 300; i++)
        text += dsline(i, ("d" + std::to_string(i)).c_str(), 1, 0, 0, 0, 0);
    first_reading(text);
    std::string h = header();
    EXPECT_EQ(h.substr(0, 31), "\nDISKBUSY,Disk %Busy alpha,d0,d");
    EXPECT_NE(h.find(",d149\nDISKBUSY1,Disk %Busy alpha,d150,"), std::string::npos);
    EXPECT_NE(h.find(",d299\nDISKREAD,"), std::string::npos);
    EXPECT_NE(h.find(",d149\nDISKBSIZE1,Disk Block Size alpha,d150,"), std::string::npos);
    pass(text);
    std::string all = out.text().substr(h.size());
    EXPECT_EQ(all.substr(0, 20), "DISKBUSY,T0001,0.0,0");
    EXPECT_EQ(all.substr(all.find("DISKBUSY1,")).substr(0, 21), "DISKBUSY1,T0001,0.0,0");
    size_t lines = 0;
    for (char c : all) lines += c == '\n';
    EXPECT_EQ(lines, 10u);
}

TEST_F(DiskRecord, NoDisks) {
    first_reading("");
    EXPECT_EQ(header(), "\n");
    pass("");
    // The lone newline came from the heading; a pass without disks adds nothing, not even tags
    // without values.
    EXPECT_EQ(out.text(), "\n");
}

} // namespace
