#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "control/reset.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "record/header.h"
#include "record/record.h"
#include "stats/processor/cpu.h"
#include "support/support.h"

namespace {

// 5 March 2008, 14:05:03 local time.
struct tm march_5_2008() {
    struct tm tm = {};
    tm.tm_year = 108;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 14;
    tm.tm_min = 5;
    tm.tm_sec = 3;
    return tm;
}

struct Recording : ::testing::Test {
    void SetUp() override {
        zolt_reset();
        snprintf(cfg.hostname, sizeof(cfg.hostname), "alpha");
        snprintf(cfg.run_name, sizeof(cfg.run_name), "alpha");
    }
    void TearDown() override { zolt_reset(); }
};

TEST_F(Recording, SnapshotTags) {
    struct {
        int loop;
        const char *tag;
    } const cases[] = {{1, "T0001"}, {12, "T0012"}, {9999, "T9999"}, {10000, "T10000"}};
    for (auto &c : cases) EXPECT_STREQ(timestamp(c.loop, 1204725903), c.tag);
}

TEST_F(Recording, RrdtoolTagsAreSeconds) {
    cfg.show_rrd = 1;
    EXPECT_STREQ(timestamp(7, 1204725903), "1204725903");
    // Past 2038 on 32-bit builds too, whose long is 32-bit and time_t 64-bit.
    EXPECT_STREQ(timestamp(7, static_cast<time_t>(4102444800LL)), "4102444800");
}

TEST_F(Recording, FileNames) {
    EXPECT_EQ(recording_name(march_5_2008()), "alpha_080305_1405.zolt");
    cfg.run.user_filename_set = 1;
    snprintf(cfg.run.user_filename, sizeof(cfg.run.user_filename), "/tmp/given.csv");
    EXPECT_EQ(recording_name(march_5_2008()), "/tmp/given.csv");
    cfg.run.varperftmp = 1; // -z wins over -F
    EXPECT_EQ(recording_name(march_5_2008()), "/var/perf/tmp/alpha_05.zolt");
}

TEST_F(Recording, TimeLine) {
    record_capture out;
    loop = 1;
    timer = 1204725903;
    pass_state ps;
    ps.tim = march_5_2008();
    record_zzzz(ps);
    EXPECT_EQ(out.text(), "ZZZZ,T0001,14:05:03,05-MAR-2008\n");
}

TEST_F(Recording, HeaderLines) {
    char arg0[] = "/usr/local/bin/zolt", arg1[] = "-f", arg2[] = "-s", arg3[] = "60";
    char *argv[] = {arg0, arg1, arg2, arg3};
    cfg.progname = "zolt";
    go_background(288, 300);
    cfg.seconds = 60;
    snprintf(cfg.run.uts.release, sizeof(cfg.run.uts.release), "2.6.39");
    snprintf(cfg.run.uts.version, sizeof(cfg.run.uts.version), "#1 SMP");
    snprintf(cfg.run.uts.machine, sizeof(cfg.run.uts.machine), "ppc64");
    snprintf(cfg.run_name, sizeof(cfg.run_name), "nightly");
    cpus = 8;
    stat8 = 8;
    const char *had_user = getenv("USER");
    std::string saved = had_user ? had_user : "";
    for (const char *user : {"oper", static_cast<const char *>(nullptr)}) {
        if (user)
            setenv("USER", user, 1);
        else
            unsetenv("USER");
        record_capture out;
        record_aaa(4, argv, march_5_2008());
        EXPECT_EQ(out.text(),
                  "AAA,progname,zolt\n"
                  "AAA,command,/usr/local/bin/zolt -f -s 60 \n"
                  "AAA,version,12a\n"
                  "AAA,disks_per_line,150\n"
                  "AAA,max_disks,256,set by -d option\n"
                  "AAA,disks,0,\n"
                  "AAA,host,alpha\n" +
                      std::string("AAA,user,") + (user ? user : "") +
                      "\n"
                      "AAA,OS,Linux,2.6.39,#1 SMP,ppc64\n"
                      "AAA,runname,nightly\n"
                      "AAA,time,14:05.03\n"
                      "AAA,date,05-MAR-2008\n"
                      "AAA,interval,60\n"
                      "AAA,snapshots,288\n"
                      "AAA,cpus,8,8\n"
                      "AAA,proc_stat_variables,8\n"
                      "AAA,note0, Warning - use the UNIX sort command to order this file before "
                      "loading into a spreadsheet\n"
                      "AAA,note1, The First Column is simply to get the output sorted in the "
                      "right order\n"
                      "AAA,note2, The T0001-T9999 column is a snapshot number. To work out the "
                      "actual time; see the ZZZ section at the end\n");
    }
    if (had_user) setenv("USER", saved.c_str(), 1);
    proc_cpu_reset();
}

// A user, a kernel name or a word of the command line with a line end, a
// comma or a control byte forged lines and fields of the header.
TEST_F(Recording, HeaderLinesTakeNoLineOrFieldFromOutsideText) {
    char arg0[] = "zolt", arg1[] = "-r", arg2[] = "a,b\nZZZZ,T0001\x1b[2J";
    char *argv[] = {arg0, arg1, arg2};
    cfg.progname = "zo\nlt";
    snprintf(cfg.run.uts.release, sizeof(cfg.run.uts.release), "6.1,x");
    snprintf(cfg.run.uts.version, sizeof(cfg.run.uts.version), "#1\nCPU_ALL,T0002,99");
    snprintf(cfg.run.uts.machine, sizeof(cfg.run.uts.machine), "ppc64\r");
    const char *had_user = getenv("USER");
    std::string saved = had_user ? had_user : "";
    setenv("USER", "op\nAAA,forged", 1);
    record_capture out;
    record_aaa(3, argv, march_5_2008());
    std::string text = out.text();
    if (had_user)
        setenv("USER", saved.c_str(), 1);
    else
        unsetenv("USER");
    EXPECT_NE(text.find("AAA,progname,zo_lt\n"), std::string::npos) << text;
    // The command line keeps its commas, as it always had them.
    EXPECT_NE(text.find("AAA,command,zolt -r a,b_ZZZZ,T0001_[2J \n"), std::string::npos) << text;
    EXPECT_NE(text.find("AAA,user,op_AAA_forged\n"), std::string::npos) << text;
    EXPECT_NE(text.find("AAA,OS,Linux,6.1_x,#1_CPU_ALL_T0002_99,ppc64_\n"), std::string::npos)
        << text;
    for (const std::string kind : {"ZZZZ", "CPU_ALL", "AAA,forged"})
        EXPECT_EQ(text.find("\n" + kind), std::string::npos) << text;
    proc_cpu_reset();
}

} // namespace
