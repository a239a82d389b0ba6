#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "control/reset.h"
#include "control/sections.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/system.h"
#include "record/record.h"
#include "stats/cgroups/cgroups.h"
#include "support/support.h"

static std::string layout_text(const cgroup_layout &l) {
    static const char *const names[] = {"cpu", "memory", "io", "pressure"};
    std::string s;
    for (int g = 0; g < cg_groups; g++)
        s += std::string(names[g]) + "=" +
             (l.version[g] ? "v" + std::to_string(l.version[g]) + ":" + l.dir[g] : "-") + " ";
    return s + "throttle=" + (l.throttle_dir.empty() ? "-" : l.throttle_dir);
}

TEST(CgroupMounts, EachMachineItsLayout) {
    struct {
        const char *name;
        std::string mountinfo, controllers, layout;
    } cases[] = {
        {"this build machine: v1 controllers each on its own, v2 at unified",
         fixture("cgroups/hybrid/1/proc/self/mountinfo"), "hugetlb\n",
         "cpu=v1:/sys/fs/cgroup/cpuacct memory=v1:/sys/fs/cgroup/memory "
         "io=v1:/sys/fs/cgroup/blkio pressure=v2:/sys/fs/cgroup/unified "
         "throttle=/sys/fs/cgroup/cpu"},
        {"cgroup2 only", fixture("cgroups/v2/1/proc/self/mountinfo"),
         "cpuset cpu io memory hugetlb pids rdma misc\n",
         "cpu=v2:/sys/fs/cgroup memory=v2:/sys/fs/cgroup io=v2:/sys/fs/cgroup "
         "pressure=v2:/sys/fs/cgroup throttle=-"},
        {"cgroup2 without the io controller: blkio of v1 has it",
         "35 24 0:30 / /sys/fs/cgroup/unified rw shared:9 - cgroup2 cgroup2 rw\n"
         "40 24 0:36 / /sys/fs/cgroup/blkio rw shared:14 - cgroup cgroup rw,blkio\n",
         "cpu memory\n",
         "cpu=v2:/sys/fs/cgroup/unified memory=v2:/sys/fs/cgroup/unified "
         "io=v1:/sys/fs/cgroup/blkio pressure=v2:/sys/fs/cgroup/unified throttle=-"},
        {"cpu and cpuacct on one mount, a space escaped in its path, optional fields",
         "37 36 0:33 / /mnt/my\\040cgroups/cpu,cpuacct rw,relatime shared:9 master:2 - cgroup "
         "cgroup rw,cpu,cpuacct\n"
         "38 36 0:34 / /mnt/mem\\134ory rw - cgroup none rw,memory,name=x\n",
         "",
         "cpu=v1:/mnt/my cgroups/cpu,cpuacct memory=v1:/mnt/mem\\ory io=- pressure=- "
         "throttle=/mnt/my cgroups/cpu,cpuacct"},
        {"no cgroup file system", "31 1 259:2 / / rw - ext4 /dev/sda1 rw\n", "",
         "cpu=- memory=- io=- pressure=- throttle=-"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(layout_text(cgroup_layout_of(cgroup_mounts(c.mountinfo), c.controllers)),
                  c.layout)
            << c.name;
}

TEST(CgroupMounts, UnescapesOctalOnly) {
    EXPECT_EQ(mountinfo_unescape("a\\040b\\011c\\012d\\134e"), "a b\tc\nd\\e");
    EXPECT_EQ(mountinfo_unescape("x\\04y\\9z\\"), "x\\04y\\9z\\");
}

TEST(CgroupFiles, EachParserFromItsText) {
    EXPECT_EQ(cgroup_number("536870912\n"), 536870912);
    EXPECT_EQ(cgroup_number("max\n"), -1);
    EXPECT_EQ(cgroup_number(""), -1);
    EXPECT_EQ(cgroup_keyed("usage_usec 5\nuser_usec 4\n", "user_usec"), 4);
    EXPECT_EQ(cgroup_keyed("usage_usec 5\n", "usage"), -1);
    long long io[4];
    cgroup_io_stat("8:0 rbytes=10 wbytes=20 rios=1 wios=2 dbytes=0 dios=0\n"
                   "259:0 rbytes=5 wbytes=0 rios=3 wios=0 dbytes=7 dios=1\n",
                   io);
    EXPECT_EQ(std::to_string(io[0]) + " " + std::to_string(io[1]) + " " + std::to_string(io[2]) +
                  " " + std::to_string(io[3]),
              "15 20 4 2");
    long long b[2];
    cgroup_blkio("8:0 Read 4096\n8:0 Write 512\n8:0 Total 4608\n8:16 Read 1\nTotal 4609\n", b);
    EXPECT_EQ(std::to_string(b[0]) + " " + std::to_string(b[1]), "4097 512");
    double some, full;
    cgroup_pressure("some avg10=1.25 avg60=0.50 avg300=0.10 total=12345\n", &some, &full);
    EXPECT_EQ(some, 1.25);
    EXPECT_TRUE(std::isnan(full)) << "a kernel without the full line of cpu";
}

static cgroup_row row(const char *path, double cpu) {
    cgroup_row r{};
    r.path = path;
    r.cpu = cpu;
    return r;
}

TEST(CgroupRank, MostCpuFirstThenThoseWithoutThenByPath) {
    std::vector<cgroup_row> rows = {row("/b", 5),  row("/new", NAN),     row("/a", 5),
                                    row("/c", 50), row("/all-new", NAN), row("/idle", 0)};
    cgroup_rank(rows);
    std::string order;
    for (const auto &r : rows) order += std::string(r.path) + " ";
    EXPECT_EQ(order, "/c /a /b /idle /all-new /new ");
}

// A data root written by the test, a clock it drives and the section run by
// itself in a recording.
class Cgroups : public ::testing::Test {
  protected:
    temp_root root{"zolt-cgroups"};
    pass_state ps;
    static inline double mono = 1000;
    system_hooks saved{};

    void SetUp() override {
        zolt_reset();
        saved = sys_hooks;
        sys_hooks.mono = [](struct timespec *ts) {
            ts->tv_sec = static_cast<time_t>(mono);
            ts->tv_nsec = 0;
        };
        root.write("/proc/self/mountinfo",
                   "35 24 0:30 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw,nsdelegate\n");
        root.write("/sys/fs/cgroup/cgroup.controllers", "cpu io memory\n");
        cfg.cursed = 0;
        cfg.show_cgroups = 1;
        snprintf(cfg.run_name, sizeof(cfg.run_name), "%s", "alpha");
        loop = 1;
        timer = 1204725900;
    }
    void TearDown() override {
        sys_hooks = saved;
        zolt_reset();
    }
    // A cgroup of CPU usage `usec` and memory `mem`, the other files empty.
    void cgroup(const std::string &path, long long usec, long long mem = 4096) {
        std::string d = "/sys/fs/cgroup" + path;
        root.write(d + "/cpu.stat", "usage_usec " + std::to_string(usec) + "\nuser_usec " +
                                        std::to_string(usec) + "\nsystem_usec 0\n");
        root.write(d + "/memory.current", std::to_string(mem) + "\n");
        root.write(d + "/memory.max", "max\n");
    }
    std::string pass() {
        record_capture rec;
        section_pass(section_named("cgroups"), ps);
        loop++;
        mono += 10;
        return rec.text();
    }
    std::string lines() {
        std::string out, all = pass(), line;
        for (char c : all) {
            line += c;
            if (c != '\n') continue;
            if (line.rfind("CGROUP,Control", 0) != 0) out += line;
            line.clear();
        }
        return out;
    }
};

TEST_F(Cgroups, ANewCgroupIsABaselineAndAGoneOneIsNamedOnce) {
    cgroup("/a.slice", 1000000);
    EXPECT_EQ(lines(), "CGROUP,T0001,/a.slice,,,,,,4096,,,,,,,,,,,,,\n");
    cgroup("/a.slice", 2000000);
    cgroup("/b.slice", 0);
    EXPECT_EQ(lines(), "CGROUP,T0002,/a.slice,10.0,10.0,0.0,,,4096,,,,,,,,,,,,,\n"
                       "CGROUP,T0002,/b.slice,,,,,,4096,,,,,,,,,,,,,\n");
    root.remove("/sys/fs/cgroup/a.slice");
    cgroup("/b.slice", 500000);
    EXPECT_EQ(lines(), "ERROR,T0003, cgroup /a.slice has gone\n"
                       "CGROUP,T0003,/b.slice,5.0,5.0,0.0,,,4096,,,,,,,,,,,,,\n");
    cgroup("/b.slice", 500000);
    EXPECT_EQ(lines(), "CGROUP,T0004,/b.slice,0.0,0.0,0.0,,,4096,,,,,,,,,,,,,\n");
    // Back under the same path: a new cgroup, with a baseline of its own.
    cgroup("/a.slice", 0);
    EXPECT_EQ(lines(), "CGROUP,T0005,/b.slice,0.0,0.0,0.0,,,4096,,,,,,,,,,,,,\n"
                       "CGROUP,T0005,/a.slice,,,,,,4096,,,,,,,,,,,,,\n");
}

TEST_F(Cgroups, TheBusiestNAreRecordedAndOnlyTheLevelsAsked) {
    cfg.cgroups_max = 2;
    cfg.cgroup_depth = 1;
    for (int i = 0; i < 5; i++) cgroup("/s" + std::to_string(i), 0);
    cgroup("/s3/deeper", 0);
    pass();
    for (int i = 0; i < 5; i++) cgroup("/s" + std::to_string(i), i * 100000);
    cgroup("/s3/deeper", 9000000);
    EXPECT_EQ(lines(), "CGROUP,T0002,/s4,4.0,4.0,0.0,,,4096,,,,,,,,,,,,,\n"
                       "CGROUP,T0002,/s3,3.0,3.0,0.0,,,4096,,,,,,,,,,,,,\n");
    EXPECT_EQ(cgroup_figs.total, 5);
}

TEST_F(Cgroups, BeyondTheWalkLimitNoneIsReadAndThatIsSaidOnce) {
    cgroup_walk_max = 3;
    for (const char *c : {"/a", "/a/x", "/b", "/c"}) cgroup(c, 0);
    EXPECT_EQ(lines(), "ERROR,T0001, more than 3 cgroups: only the first 3 by path are read\n"
                       "CGROUP,T0001,/a,,,,,,4096,,,,,,,,,,,,,\n"
                       "CGROUP,T0001,/a/x,,,,,,4096,,,,,,,,,,,,,\n"
                       "CGROUP,T0001,/b,,,,,,4096,,,,,,,,,,,,,\n");
    EXPECT_EQ(lines(), "CGROUP,T0002,/a,0.0,0.0,0.0,,,4096,,,,,,,,,,,,,\n"
                       "CGROUP,T0002,/a/x,0.0,0.0,0.0,,,4096,,,,,,,,,,,,,\n"
                       "CGROUP,T0002,/b,0.0,0.0,0.0,,,4096,,,,,,,,,,,,,\n");
}

TEST_F(Cgroups, ANameCannotAddAFieldOrALine) {
    cgroup("/evil,x\n\x1b[2J.scope", 0);
    cgroup("/.hidden", 0);
    EXPECT_EQ(lines(), "CGROUP,T0001,/.hidden,,,,,,4096,,,,,,,,,,,,,\n"
                       "CGROUP,T0001,/evil_x__[2J.scope,,,,,,4096,,,,,,,,,,,,,\n");
    root.remove("/sys/fs/cgroup/evil,x\n\x1b[2J.scope");
    EXPECT_EQ(lines(), "ERROR,T0002, cgroup /evil_x__[2J.scope has gone\n"
                       "CGROUP,T0002,/.hidden,0.0,0.0,0.0,,,4096,,,,,,,,,,,,,\n");
}

TEST_F(Cgroups, NoHierarchyWritesNothing) {
    root.write("/proc/self/mountinfo", "31 1 259:2 / / rw - ext4 /dev/sda1 rw\n");
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(pass(), "");
}

TEST_F(Cgroups, TheHeaderOnceAndNoLineInAnRrdtoolRecording) {
    cgroup("/a.slice", 0);
    std::string first = pass();
    EXPECT_EQ(first.substr(0, first.find('\n')),
              "CGROUP,Control Groups alpha cpu=v2 memory=v2 io=v2 pressure=v2,Cgroup,CPU%,User%,"
              "Sys%,Throttled/s,Throttled%,MemBytes,MemLimit,AnonBytes,FileBytes,ReadB/s,WriteB/s,"
              "Reads/s,Writes/s,CPUSome10,CPUFull10,MemSome10,MemFull10,IOSome10,IOFull10");
    EXPECT_EQ(pass().find("CGROUP,Control"), std::string::npos);
    cfg.show_rrd = 1;
    root.remove("/sys/fs/cgroup/a.slice");
    EXPECT_FALSE(section_named("cgroups").gate());
}
