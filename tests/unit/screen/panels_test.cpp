#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/settings.h"
#include "kernel/proc_cache.h"
#include "record/config.h"
#include "screen/panels.h"
#include "screen/screen.h"
#include "stats/processor/cpu.h"
#include "support/support.h"

namespace {

// The POWER partition's kernel files under a temporary data root, and the
// identity and release lines that start-up would have found.
class Resources : public ::testing::Test {
  protected:
    temp_root root{"zolt-res"};
    const char *saved_easy[5], *saved_lsb[5];
    int saved_cpus = cpus;
    void SetUp() override {
        root.copy("power-lpar/cpuinfo", "/proc/cpuinfo");
        root.copy("power-lpar/version", "/proc/version");
        proc_init();
        snprintf(cfg.run.uts.release, sizeof(cfg.run.uts.release), "2.6.39-rc4");
        snprintf(cfg.run.uts.version, sizeof(cfg.run.uts.version), "#1 SMP PREEMPT");
        snprintf(cfg.run.uts.machine, sizeof(cfg.run.uts.machine), "ppc64");
        snprintf(cfg.run.uts.nodename, sizeof(cfg.run.uts.nodename), "blade7");
        cpus = 8;
        for (int i = 0; i < 5; i++) {
            saved_easy[i] = easy[i];
            saved_lsb[i] = lsb_release[i];
        }
        test_screen(24, 80);
        werase(padcpu);
    }
    void TearDown() override {
        for (int i = 0; i < 5; i++) {
            easy[i] = saved_easy[i];
            lsb_release[i] = saved_lsb[i];
        }
        cpus = saved_cpus;
        cfg.run.uts = {};
        proc_init();
    }
};

TEST_F(Resources, PartitionWithoutLsbRelease) {
    // No lsb_release command: its entries as start-up leaves them.
    const char *release[5] = {"Red Hat Enterprise Linux Server release 6.1 (Santiago)", "", "", "",
                              ""};
    const char *lsb[5] = {"not found", "", "", "", ""};
    for (int i = 0; i < 5; i++) {
        easy[i] = release[i];
        lsb_release[i] = lsb[i];
    }
    pass_state ps;
    ps.x = 1;
    resource_read(ps);
    resource_panel(ps);
    EXPECT_EQ(ps.x, 21);
    std::string title = " Linux and Processor Details ";
    const std::vector<std::string> want = {
        title + std::string(78 - title.size(), '-'),
        "    Linux: Linux version 2.6.39-rc4 (builder@p6.example.com)",
        "    Build: (gcc version 4.4.0 20090514 (Red Hat 4.4.0-6) (GCC) )",
        "    Release  : 2.6.39-rc4",
        "    Version  : #1 SMP PREEMPT",
        "    cpuinfo: cpu  : POWER6 (raw), altivec supported",
        "    cpuinfo: clock  : 4005.000000MHz",
        "    cpuinfo: revision : 3.1 (pvr 003e 0301)",
        "    cpuinfo: machine  : CHRP BTL,7998-61X",
        "    # of CPUs: 8",
        "    Machine  : ppc64",
        "    Nodename : blade7",
        "    /etc/*ease[1]: Red Hat Enterprise Linux Server release 6.1 (Santiago)",
        "    /etc/*ease[2]:",
        "    /etc/*ease[3]:",
        "    /etc/*ease[4]:",
        "    lsb_release: not found",
        "    lsb_release:",
        "    lsb_release:",
        "    lsb_release:",
    };
    EXPECT_EQ(rows_text(padcpu, 0, 20), want);
}

// A cpuinfo of one line: the rows it does not have show an empty value.
TEST_F(Resources, ShortCpuinfo) {
    root.write("/proc/cpuinfo", "processor\t: 0\n");
    pass_state ps;
    resource_read(ps);
    resource_panel(ps);
    std::vector<std::string> rows = rows_text(padcpu, 0, 20);
    EXPECT_EQ((std::vector<std::string>(rows.begin() + 5, rows.begin() + 9)),
              (std::vector<std::string>{
                  "    cpuinfo:", "    cpuinfo:", "    cpuinfo:", "    cpuinfo: processor : 0"}));
}

} // namespace
