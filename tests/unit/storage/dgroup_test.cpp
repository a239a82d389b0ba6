#include <gtest/gtest.h>

#include <string>

#include "control/sections.h"
#include "stats/storage/dgroup.h"
#include "stats/storage/disk_index.h"
#include "storage/disk_test_support.h"
#include "support/support.h"

namespace {

// A word is built from letters, digits and characters such as "_", "-" and "/". The returned
// pointer skips whatever separates it from the next word, and a "/" counts as a separator there. A
// line starting with "#" gives an empty word.
TEST(SaveWord, WordsAndWhereTheNextBegins) {
    const struct {
        const char *in, *word, *rest;
    } cases[] = {
        {"database sdb sdc\n", "database", "sdb sdc\n"},
        {"sdc\n", "sdc", ""},
        {"vg_data/lv-1 x", "vg_data/lv-1", "x"},
        {"a  /dev/sdb", "a", "dev/sdb"}, // a leading "/" is lost
        {"# comment\n", "", "comment\n"},
        {"\n", "", ""},
        {"", "", ""},
    };
    for (auto &c : cases) {
        char out[1024];
        EXPECT_STREQ(save_word(c.in, out), c.rest) << c.in;
        EXPECT_STREQ(out, c.word) << c.in;
    }
    // The word is cut to 1023 characters plus the terminator of the 1024-byte buffer. The excess
    // is consumed, so it does not come back as a second word.
    std::string longword(2000, 'x');
    char out[1024];
    EXPECT_STREQ(save_word(longword.c_str(), out), "");
    EXPECT_EQ(std::string(out), std::string(1023, 'x'));
}

class Groups : public DiskMachine {
  protected:
    record_capture out;
    std::string file;
    void SetUp() override {
        DiskMachine::SetUp();
        file = root.path("/groups");
        cfg.dgroup_filename = file.c_str();
        cfg.dgroup_loaded = 1;
        ps.elapsed = 1.0;
    }
    // Four disks sdb to sde of 4 KB transfers, each 50 % busy over the pass.
    void four_disks(int reads = 100) {
        std::string a, b;
        const char *names[] = {"sdb", "sdc", "sdd", "sde"};
        for (int i = 0; i < 4; i++) {
            a += dsline(16 * i, names[i], 1, 8, 0, 0, 0);
            b += dsline(16 * i, names[i], 1 + reads, 8 + 8 * reads, 0, 0, 500);
        }
        first_reading(a);
        later = b;
    }
    std::string later;
    std::string load(const std::string &text) {
        write("/groups", text);
        testing::internal::CaptureStderr();
        load_dgroup(p->dk);
        return testing::internal::GetCapturedStderr();
    }
    void next_pass() {
        write("/proc/diskstats", later);
        std::swap(p, q);
        section_pass(section_named("disks"), ps);
    }
    void groups_pass() { section_pass(section_named("disk groups"), ps); }
};

TEST_F(Groups, TheFileCases) {
    four_disks();
    EXPECT_EQ(load("database sdb sdc sdd sde\ndata sdx sdb\n\n# old\nnone sdy\n"),
              "ERROR zolt:diskgroup file - failed to find disk=sdx for group=data disks know=4\n"
              "ERROR zolt:ignoring odd line in diskgroup file \"\n\"\n"
              "ERROR zolt:ignoring odd line in diskgroup file \"# old\n\"\n"
              "ERROR zolt:diskgroup file - failed to find disk=sdy for group=none disks know=4\n");
    EXPECT_EQ(cfg.dgroup_loaded, 2);
    EXPECT_EQ(dgroup_total_groups, 3);
    EXPECT_EQ(dgroup_disks[0], 4);
    EXPECT_EQ(dgroup_disks[1], 1);
    EXPECT_EQ(dgroup_disks[2], 0);
    EXPECT_EQ(dgroup_total_disks, 5);
    EXPECT_EQ(dgroup_data[512], 0); // sdb
    EXPECT_EQ(dgroup_data[513], -1);
    cfg.cursed = 0;
    next_pass();
    groups_pass();
    EXPECT_EQ(out.text(), "BBBG,000,User Defined Disk Groups Name,Disks\n"
                          "BBBG,001,database,sdb,sdc,sdd,sde\n"
                          "BBBG,002,data,sdb\n"
                          "BBBG,003,none\n"
                          "DGBUSY,Disk Group Busy alpha,database,data,none\n"
                          "DGREAD,Disk Group Read KB/s alpha,database,data,none\n"
                          "DGWRITE,Disk Group Write KB/s alpha,database,data,none\n"
                          "DGSIZE,Disk Group Block Size KB alpha,database,data,none\n"
                          "DGXFER,Disk Group Transfers/s alpha,database,data,none\n"
                          "DGBUSY,T0001,50.0,50.0,0.0\n"
                          // 100 reads of 4 KB (the mean size since boot) on each disk
                          "DGREAD,T0001,1600.0,400.0,0.0\n"
                          "DGWRITE,T0001,0.0,0.0,0.0\n"
                          "DGSIZE,T0001,4.0,4.0,0.0\n"
                          "DGXFER,T0001,400.0,100.0,0.0\n");
}

// Start-up ends the run with status 9 on this answer.
TEST_F(Groups, AnUnreadableFileIsSaidAndAnswered) {
    four_disks();
    cfg.dgroup_filename = "/nonexistent/groups";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load_dgroup(p->dk));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "opening disk group file: No such file or directory\n"
              "ERROR: failed to open /nonexistent/groups\n");
    EXPECT_EQ(cfg.dgroup_loaded, 1);
}

TEST_F(Groups, ThreeHundredNamesContinueOnASecondLine) {
    tables_of(512);
    cfg.diskmax = 512;
    std::string text, line = "big";
    for (int i = 0; i < 300; i++) {
        std::string name = "d" + std::to_string(i);
        text += dsline(i, name.c_str(), 1, 0, 0, 0, 0);
        line += " " + name;
    }
    first_reading(text);
    EXPECT_EQ(load(line + "\n"), "");
    EXPECT_EQ(dgroup_disks[0], 300);
    list_dgroup(p->dk);
    std::string all = out.text();
    std::string first = "BBBG,001,big", second = "BBBG,002,big continued";
    for (int i = 0; i < 128; i++) first += ",d" + std::to_string(i);
    for (int i = 128; i < 300; i++) second += ",d" + std::to_string(i);
    EXPECT_EQ(all.substr(0, all.find("DGBUSY")),
              "BBBG,000,User Defined Disk Groups Name,Disks\n" + first + "\n" + second + "\n");
}

// A line past the 2047 characters read is cut after its last whole word:
// its rest makes no group of its own, and a name cut in two is no disk.
TEST_F(Groups, ALineTooLongIsCutAtAWord) {
    four_disks();
    for (size_t pad : {2047 - 4 - 3, 2047 - 4 - 2, 2047 - 4}) {
        dgroup_reset();
        cfg.dgroup_loaded = 1;
        // "big " and a run of blanks, then "sdc" across the 2047th character.
        std::string line = "big " + std::string(pad, ' ') + "sdc sde sdb\n";
        const char *lost = pad == 2047 - 4 - 3 ? "2 disk names after the cut dropped, first=sde"
                                               : "3 disk names after the cut dropped, first=sdc";
        EXPECT_EQ(load(line + "after sdd\n"),
                  "ERROR zolt:diskgroup file - line of group=big is longer than 2047 characters: " +
                      std::string(lost) + " last=sdb\n")
            << pad;
        EXPECT_EQ(dgroup_total_groups, 2) << pad;
        EXPECT_STREQ(dgroup_name[1], "after") << pad;
        EXPECT_EQ(dgroup_disks[0], pad == 2047 - 4 - 3 ? 1 : 0) << pad;
        EXPECT_EQ(dgroup_disks[1], 1) << pad;
    }
}

// 300 names of hdisk0 to hdisk299: the first 239 fit in the 2047 characters
// read, and the other 61 are named as dropped.
TEST_F(Groups, TheNamesPastTheCutAreSaid) {
    tables_of(512);
    cfg.diskmax = 512;
    std::string text, line = "big";
    for (int i = 0; i < 300; i++) {
        std::string name = "hdisk" + std::to_string(i);
        text += dsline(i, name.c_str(), 1, 0, 0, 0, 0);
        line += " " + name;
    }
    first_reading(text);
    EXPECT_EQ(load(line + "\nnext hdisk7\n"),
              "ERROR zolt:diskgroup file - line of group=big is longer than 2047 characters: 61 "
              "disk names after the cut dropped, first=hdisk239 last=hdisk299\n");
    EXPECT_EQ(dgroup_disks[0], 239);
    EXPECT_EQ(dgroup_total_groups, 2);
}

// rrdtool refuses an update that carries no value: a file that made no
// group gives no update lines.
TEST_F(Groups, NoRrdtoolUpdateWithoutGroups) {
    four_disks();
    load("# nothing but a comment\n");
    ASSERT_EQ(dgroup_total_groups, 0);
    cfg.cursed = 0;
    cfg.show_rrd = 1;
    next_pass();
    groups_pass();
    EXPECT_EQ(out.text().find("rrdtool update"), std::string::npos) << out.text();
}

TEST_F(Groups, GroupsFollowTheirDisksByName) {
    four_disks();
    load("g1 sdb sdc\ng2 sdd sde\n");
    // A new device first in the list moves every other one by a position.
    later = dsline(0, "loop0", 9, 9, 0, 0, 900) + later;
    cfg.cursed = 0;
    next_pass();
    groups_pass();
    std::string all = out.text();
    EXPECT_EQ(all.substr(all.find("DGBUSY,T")).substr(0, 48),
              "DGBUSY,T0001,50.0,50.0\nDGREAD,T0001,800.0,800.0\n");
}

class GroupPanel : public Groups {
  protected:
    void SetUp() override {
        Groups::SetUp();
        test_screen(60, 160);
        werase(paddg);
        cfg.cursed = 1;
        cfg.show_dgroup = 1;
    }
};

TEST_F(GroupPanel, RowsAndTotals) {
    four_disks();
    load("g1 sdb sdc\ng2 sdd sde\n");
    next_pass();
    groups_pass();
    EXPECT_EQ(row_text(paddg, 0).substr(0, 18), " Disk-Group-I/O --");
    EXPECT_EQ(row_text(paddg, 1),
              " Name          Disks AvgBusy Read|Write-KB/s  TotalMB/s   xfers/s BlockSizeKB");
    EXPECT_EQ(row_text(paddg, 2),
              " g1                 2  50.0%     800.0|0.0          0.8     200.0    4.0");
    EXPECT_EQ(row_text(paddg, 3),
              " g2                 2  50.0%     800.0|0.0          0.8     200.0    4.0");
    EXPECT_EQ(row_text(paddg, 4),
              " Groups= 2 TOTALS   4  50.0%    1600.0|0.0          1.6     400.0");
    EXPECT_EQ(ps.x, 5);
}

TEST_F(GroupPanel, QuietGroupsHaveNoRowButCountInTheTotals) {
    four_disks(0);
    load("g1 sdb sdc\n");
    cfg.show_all = 0;
    next_pass();
    groups_pass();
    EXPECT_EQ(row_text(paddg, 2),
              " Groups= 0 TOTALS   2  50.0%       0.0|0.0          0.0       0.0");
    EXPECT_EQ(ps.x, 3);
}

TEST_F(GroupPanel, NoGroups) {
    four_disks();
    cfg.dgroup_loaded = 0;
    next_pass();
    groups_pass();
    EXPECT_EQ(row_text(paddg, 1), " No Disk Groups found use -g groupfile when starting zolt");
    EXPECT_EQ(ps.x, 2);
    load("nothing sdz\n");
    werase(paddg);
    groups_pass();
    EXPECT_EQ(row_text(paddg, 1), " No Disk Groups found use -g groupfile when starting zolt");
}

} // namespace
