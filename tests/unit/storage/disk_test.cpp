#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/sections.h"
#include "kernel/kernel_file.h"
#include "storage/disk_test_support.h"
#include "support/support.h"

namespace {

std::string fields(const dsk_stat &d) {
    char t[512];
    snprintf(t, sizeof(t),
             "%s %d %d reads=%llu rkb=%llu writes=%llu wkb=%llu xfers=%llu bsize=%llu time=%llu "
             "inflight=%llu part=%llu",
             d.dk_name, d.dk_major, d.dk_minor, d.dk_reads, d.dk_rkb, d.dk_writes, d.dk_wkb,
             d.dk_xfers, d.dk_bsize, d.dk_time, d.dk_inflight, d.dk_partition);
    return t;
}

// count is the number of conversions the parser reports, not the number of fields in the line: the
// 20-field line expects 14.
struct line_case {
    const char *line;
    int count;
    const char *fields;
};

TEST(Diskstats, LinesOfEveryForm) {
    const line_case cases[] = {
        // The short form of older kernels, a partition.
        {"   8    1 sda1 10 20 30 40\n", 7,
         "sda1 8 1 reads=10 rkb=10 writes=30 wkb=20 xfers=40 bsize=0 time=0 inflight=0 part=1"},
        {"   8    0 sda 100 0 800 0 100 0 800 0 0 2345 0\n", 14,
         "sda 8 0 reads=100 rkb=400 writes=100 wkb=400 xfers=200 bsize=4096 time=234 inflight=0 "
         "part=0"},
        // Today's 20 fields: the first 14 are read.
        {" 254       0 vda 71816 13113 3334874 15909 76965 16680 5720416 29847 1 16844 52176 "
         "11755 102 577792 1985 8029 4432\n",
         14,
         "vda 254 0 reads=71816 rkb=1667437 writes=76965 wkb=2860208 xfers=148781 bsize=30720 "
         "time=1684 inflight=1 part=0"},
        // Names of today are names like any other; a longer one is cut at 31.
        {" 259 0 nvme0n1 5 0 8 0 0 0 0 0 0 10 0\n", 14,
         "nvme0n1 259 0 reads=5 rkb=4 writes=0 wkb=0 xfers=5 bsize=0 time=1 inflight=0 part=0"},
        {" 253 3 dm-0-with-a-name-far-longer-than-thirty-one 1 0 2 0 3 0 4 0 0 0 0\n", 14,
         "dm-0-with-a-name-far-longer-tha 253 3 reads=1 rkb=1 writes=3 wkb=2 xfers=4 bsize=0 "
         "time=0 inflight=0 part=0"},
        // Neither form: the entry keeps what was converted.
        {"   9 127 md127 1 2 3 4 5\n", 8,
         "md127 9 127 reads=1 rkb=1 writes=5 wkb=0 xfers=6 bsize=0 time=0 inflight=0 part=0"},
        {"   7 0\n", 2,
         " 7 0 reads=0 rkb=0 writes=0 wkb=0 xfers=0 bsize=0 time=0 inflight=0 part=0"},
    };
    for (const line_case &c : cases) {
        dsk_stat d;
        EXPECT_EQ(diskstats_line(c.line, d), c.count) << c.line;
        EXPECT_EQ(fields(d), c.fields) << c.line;
    }
}

// Reads the whole text of a file, as the collector reads the kernel file.
template <typename F> int read_text(const std::string &text, F reader, dsk_stat *t, int max) {
    return reader(text, t, max);
}

// Joins the first n names with single blanks. An n of zero gives an empty string, which the tests
// for an empty table rely on.
std::string names(const dsk_stat *t, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += std::string(i ? " " : "") + t[i].dk_name;
    return s;
}

TEST(Diskstats, UnusedDevicesAreNotListed) {
    dsk_stat t[64];
    std::string text = fixture("old-kernels/diskstats-2.6.18");
    // Captures only the first reading. Empty output shows that the fixture's lines were all
    // accepted as one of the known forms.
    testing::internal::CaptureStderr();
    int n = read_text(text, diskstats_read, t, 64);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(names(t, n), "sda sda1 sda2 sdb sdb1 dm-0 dm-1 hdc");
    EXPECT_EQ(t[1].dk_partition, 1u);
    // Partitions get a block size too: (84390649 + 35072648) / 19783571 truncates to 6, times 1024
    // is 6144.
    EXPECT_EQ(fields(t[2]), "sda2 8 2 reads=11015409 rkb=84390649 writes=8768162 wkb=35072648 "
                            "xfers=19783571 bsize=6144 time=0 inflight=0 part=1");
    text = fixture("modern/diskstats.1");
    n = read_text(text, diskstats_read, t, 64);
    EXPECT_EQ(names(t, n), "vda");
}

TEST(Diskstats, NoMoreThanTheTableHolds) {
    std::string text;
    for (int i = 0; i < 10; i++)
        text += dsline(i, ("sd" + std::string(1, 'a' + i)).c_str(), 1, 2, 3, 4, 5);
    dsk_stat t[10];
    for (int max : {2, 0, -3}) {
        int n = read_text(text, diskstats_read, t, max);
        EXPECT_EQ(n, max > 0 ? max : 0);
        EXPECT_EQ(names(t, n), max == 2 ? "sda sdb" : "");
    }
}

TEST(Diskstats, AnOddLineIsReported) {
    dsk_stat t[4];
    testing::internal::CaptureStderr();
    int n = read_text("   9 127 md127 1 2 3 4 5\n", diskstats_read, t, 4);
    // The message quotes the line with its own newline and then adds another, hence the two at the
    // end. The entry is reported but still counted.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "disk sscanf wanted 14 but returned=8 line=   9 127 md127 1 2 3 4 5\n\n");
    EXPECT_EQ(n, 1);
}

TEST(Partitions, TheShortFormListsEveryDeviceWithoutCounters) {
    dsk_stat t[64];
    int n = read_text(fixture("old-kernels/partitions-2.2.17"), partitions_read, t, 64);
    ASSERT_EQ(n, 21);
    EXPECT_STREQ(t[0].dk_name, "sda");
    EXPECT_EQ(t[0].dk_blocks, 8886762u);
    EXPECT_STREQ(t[20].dk_name, "sdc8");
    for (int i = 0; i < n; i++) {
        const dsk_stat &d = t[i];
        unsigned long long all = d.dk_reads | d.dk_rkb | d.dk_writes | d.dk_wkb | d.dk_xfers |
                                 d.dk_bsize | d.dk_time | d.dk_inflight;
        EXPECT_EQ(all, 0u) << d.dk_name;
    }
}

TEST(Partitions, TheExtendedForm) {
    dsk_stat t[64];
    int n = read_text(fixture("old-kernels/partitions-2.4.23-sard"), partitions_read, t, 64);
    ASSERT_EQ(n, 13);
    // The block size follows the same rule as for diskstats: (89 + 146) / 160 truncates to 1,
    // giving 1024.
    EXPECT_EQ(fields(t[3]), "hdi1 56 1 reads=58 rkb=89 writes=102 wkb=146 xfers=160 bsize=1024 "
                            "time=0 inflight=0 part=0");
    EXPECT_EQ(t[3].dk_use, 3170u);
    EXPECT_EQ(t[3].dk_aveq, 3210u);
    EXPECT_EQ(t[3].dk_blocks, 96358u);
    n = read_text(fixture("old-kernels/partitions-2.4.19-devfs-sard"), partitions_read, t, 64);
    ASSERT_EQ(n, 3);
    // devfs names run past 31 characters.
    EXPECT_STREQ(t[1].dk_name, "ide/host0/bus0/target0/lun0/par");
    // The counters after a cut name must still be right, so the whole name has to be consumed even
    // though only 31 characters are kept.
    EXPECT_EQ(t[1].dk_reads, 53667u);
    EXPECT_EQ(read_text(fixture("old-kernels/partitions-2.4.23-sard"), partitions_read, t, 0), 0);
    EXPECT_EQ(read_text("major minor  #blocks  name\n", partitions_read, t, 64), 0);
}

TEST(DiskIo, TuplesOfTheStatLine) {
    dsk_stat t[8];
    // The numbers in the second brackets are transfers, reads, blocks read, writes and blocks
    // written. In (10,6,40,4,20) the blocks halve to 20 and 10 kB, and 30 kB over 10 transfers
    // gives 3072.
    char line[] = "disk_io: (3,0):(10,6,40,4,20) (3,1):(2,1,8,1,8) ";
    ASSERT_EQ(disk_io_parse(line, t, 8), 2);
    EXPECT_EQ(fields(t[0]), "dev-3-0 3 0 reads=6 rkb=20 writes=4 wkb=10 xfers=10 bsize=3072 "
                            "time=5 inflight=0 part=0");
    EXPECT_EQ(fields(t[1]), "dev-3-1 3 1 reads=1 rkb=4 writes=1 wkb=4 xfers=2 bsize=4096 "
                            "time=1 inflight=0 part=0");
    // Parses the same buffer again, so the first call must leave the text readable. The limit of
    // one drops the second tuple without an error.
    EXPECT_EQ(disk_io_parse(line, t, 1), 1);
    // The second tuple has three numbers instead of five. The result is -1 for the whole line,
    // although the first tuple is good.
    char bad[] = "disk_io: (3,0):(10,6,40,4,20) (3,1):(2,1,8)";
    EXPECT_EQ(disk_io_parse(bad, t, 8), -1);
    char none[] = "disk_io:";
    EXPECT_EQ(disk_io_parse(none, t, 8), 0);
    char text[] = "x (8,0) y";
    // The match is the blank before the bracket, not the bracket. Starting at the bracket itself
    // therefore finds nothing.
    EXPECT_EQ(proc_find_sb(text), text + 1);
    EXPECT_EQ(proc_find_sb(text + 2), nullptr);
}

TEST(DiskGroupNames, SuffixesOfEachGroup) {
    settings_reset();
    cfg.disks_per_line = 3;
    const struct {
        int i;
        const char *suffix;
    } cases[] = {{0, ""}, {3, "1"}, {5, "1"}, {45, "15"}, {48, "Too-Many-Disks"}};
    for (auto &c : cases) EXPECT_STREQ(dskgrp(c.i), c.suffix) << c.i;
    cfg.disks_per_line = 150;
    EXPECT_STREQ(dskgrp(150), "1");
    EXPECT_STREQ(dskgrp(300), "2");
}

class DiskSource : public DiskMachine {};

TEST_F(DiskSource, ChosenOnceFromTheFilesThere) {
    write("/proc/diskstats", dsline(0, "sda", 1, 2, 3, 4, 5));
    write("/proc/partitions", fixture("old-kernels/partitions-2.2.17"));
    proc_disk(0.0);
    EXPECT_EQ(disk_mode, 2);
    EXPECT_EQ(names(p->dk, disks), "sda");
    // Never revisited: without the file the source gives no disks.
    root.remove("/proc/diskstats");
    proc_disk(1.0);
    EXPECT_EQ(disk_mode, 2);
    EXPECT_EQ(disks, 0);
    EXPECT_TRUE(kernel_failures_take().empty()); // an absent file is no news

    storage_reset();
    proc_disk(0.0);
    EXPECT_EQ(disk_mode, 3);
    EXPECT_EQ(disks, 21);

    storage_reset();
    root.remove("/proc/partitions");
    write("/proc/stat", fixture("old-kernels/stat-2.4.3-smp"));
    proc_read(P_STAT);
    proc_disk(0.0);
    EXPECT_EQ(disk_mode, 1);
    EXPECT_EQ(names(p->dk, disks), "dev-8-0 dev-8-1 dev-8-2");
    EXPECT_EQ(p->dk[1].dk_rkb, 3688781u);
    // No disk_io line at all: no disks.
    write("/proc/stat", fixture("old-kernels/stat-2.2.17"));
    proc_read(P_STAT);
    proc_disk(1.0);
    EXPECT_EQ(disks, 0);
}

// The reader answers; a pass of the section ends the run, without a message.
TEST_F(DiskSource, AMalformedTupleEndsTheProgramWithStatus7) {
    write("/proc/stat", "cpu 1 2 3 4\ndisk_io: (3,0):(10,6,40,4,20) (3,1):(2,x\n");
    proc_read(P_STAT);
    EXPECT_FALSE(proc_disk(0.0));
    EXPECT_EXIT(section_pass(section_named("disks"), ps), testing::ExitedWithCode(7), "^$");
}

TEST_F(DiskSource, TheStreamIsKeptOpenAndRewound) {
    // SetUp turns rereading on; it must be off before the first reading, which opens the stream.
    reread = 0;
    write("/proc/diskstats", dsline(0, "sda", 1, 2, 3, 4, 5));
    proc_disk(0.0);
    // The same file, rewritten in place: the open stream sees the new text.
    FILE *f = fopen(root.path("/proc/diskstats").c_str(), "r+");
    // Has the same length as the line it replaces. Mode "r+" does not truncate, so a shorter line
    // would leave a tail of the old text.
    std::string text = dsline(0, "sdb", 9, 2, 3, 4, 5);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    proc_disk(1.0);
    EXPECT_EQ(names(p->dk, disks), "sdb");
    EXPECT_EQ(p->dk[0].dk_reads, 9u);
}

} // namespace
