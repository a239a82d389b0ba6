#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/kernel_file.h"
#include "kernel/proc_cache.h"
#include "stats/processor/lpar.h"
#include "support/support.h"

namespace {

// A data root in a temporary directory, with files written by the test.
class Cache : public ::testing::Test {
  protected:
    temp_root root{"zolt-cache"};
    void SetUp() override {
        // With reread at 0 a file stays open and is rewound for the next read; tests that need a
        // fresh open set it to 1 themselves.
        reread = 0;
        proc_init();
    }
    void TearDown() override {
        proc_init();
        reread = 0;
    }
    void write(const char *name, const std::string &text) { root.write(name, text); }
};

TEST_F(Cache, LinesWithAndWithoutFinalNewline) {
    write("/proc/stat", "cpu 1 2\ncpu0 1 2\n");
    proc_read(P_STAT);
    // lines counts newlines, and at gives an empty text for an index past the end. A text without
    // a final newline therefore has a count of 0, though at(0) still returns it.
    EXPECT_EQ(proc[P_STAT].lines, 2);
    EXPECT_STREQ(proc[P_STAT].at(1), "cpu0 1 2");
    EXPECT_STREQ(proc[P_STAT].at(2), "");

    write("/proc/uptime", "123.45 678.90");
    proc_read(P_UPTIME);
    EXPECT_EQ(proc[P_UPTIME].lines, 0);
    EXPECT_STREQ(proc[P_UPTIME].at(0), "123.45 678.90");
    EXPECT_STREQ(proc[P_UPTIME].at(5), "");
}

TEST_F(Cache, TabsBecomeBlanks) {
    write("/proc/cpuinfo", "processor\t: 0\ncpu\t\t: POWER6\n");
    proc_read(P_CPUINFO);
    EXPECT_STREQ(proc[P_CPUINFO].at(0), "processor : 0");
    // Tabs are replaced one for one and not merged, so two tabs leave two blanks.
    EXPECT_STREQ(proc[P_CPUINFO].at(1), "cpu  : POWER6");
}

TEST_F(Cache, WholeFilesFarLargerThanAPage) {
    // 256 CPUs and a long intr line: the CPU lines and the counters after
    // them must all be there.
    std::string big = fixture("big-smp/stat.1");
    // Guards the test itself: a small fixture would pass without reading beyond one page.
    ASSERT_GT(big.size(), 30000u);
    write("/proc/stat", big);
    proc_read(P_STAT);
    int newlines = 0;
    for (char c : big) newlines += c == '\n';
    EXPECT_EQ(proc[P_STAT].lines, newlines);
    // The total "cpu" line takes index 0, so cpu255 sits at 256.
    EXPECT_EQ(strncmp(proc[P_STAT].at(256), "cpu255 ", 7), 0);
    EXPECT_EQ(strncmp(proc[P_STAT].at(proc[P_STAT].lines - 1), "softirq ", 8), 0);

    std::string many;
    // Many short lines test growth in the number of lines, where the fixture above tests length.
    for (int i = 0; i < 1100; i++) many += "l" + std::to_string(i) + "\n";
    write("/proc/meminfo", many);
    proc_read(P_MEMINFO);
    EXPECT_EQ(proc[P_MEMINFO].lines, 1100);
    EXPECT_STREQ(proc[P_MEMINFO].at(1099), "l1099");
}

TEST_F(Cache, AFileThatCannotBeOpenedKeepsItsLastLines) {
    write("/proc/loadavg", "0.50 0.40 0.30 1/100 42\n");
    reread = 1;
    proc_read(P_LOADAVG);
    root.remove("/proc/loadavg");
    proc_read(P_LOADAVG);
    EXPECT_TRUE(kernel_failures_take().empty()); // an absent file is no news
    EXPECT_STREQ(proc[P_LOADAVG].at(0), "0.50 0.40 0.30 1/100 42");

    // Never read at all: empty texts, never a missing line.
    proc_read(P_NFS);
    EXPECT_EQ(proc[P_NFS].lines, 0);
    EXPECT_STREQ(proc[P_NFS].at(0), "");
}

TEST_F(Cache, RereadSeesAReplacedFileAndTheOpenFileIsRewoundOtherwise) {
    write("/proc/meminfo", "MemTotal: 1 kB\n");
    proc_read(P_MEMINFO);
    // Replacing the file: without reread the open (old) file is read again.
    root.remove("/proc/meminfo");
    // Because the old file was removed first, this creates a new one; writing in place would have
    // changed the file the cache holds open.
    write("/proc/meminfo", "MemTotal: 2 kB\n");
    proc_read(P_MEMINFO);
    EXPECT_STREQ(proc[P_MEMINFO].at(0), "MemTotal: 1 kB");
    reread = 1;
    proc_read(P_MEMINFO); // closes the old file after this read
    proc_read(P_MEMINFO);
    EXPECT_STREQ(proc[P_MEMINFO].at(0), "MemTotal: 2 kB");
}

TEST_F(Cache, ShrinkingFileLeavesNoOldLines) {
    write("/proc/stat", "a\nb\nc\n");
    reread = 1;
    proc_read(P_STAT);
    // One line now replaces three, so the entries for "b" and "c" must read as empty.
    write("/proc/stat", "z\n");
    proc_read(P_STAT);
    EXPECT_EQ(proc[P_STAT].lines, 1);
    EXPECT_STREQ(proc[P_STAT].at(0), "z");
    EXPECT_STREQ(proc[P_STAT].at(1), "");
    EXPECT_STREQ(proc[P_STAT].at(2), "");
}

TEST_F(Cache, VersionTextBecomesThreeLines) {
    write("/proc/version", fixture("power-lpar/version"));
    proc_read(P_VERSION);
    ASSERT_EQ(proc[P_VERSION].lines, 3);
    EXPECT_STREQ(proc[P_VERSION].at(0), "Linux version 2.6.39-rc4 (builder@p6.example.com)");
    EXPECT_STREQ(proc[P_VERSION].at(1), "(gcc version 4.4.0 20090514 (Red Hat 4.4.0-6) (GCC) )");
    EXPECT_STREQ(proc[P_VERSION].at(2), "#1 SMP PREEMPT Mon Apr 25 13:58:04 EDT 2011");
}

TEST(VersionRewrite, Rules) {
    const std::pair<std::string, std::string> cases[] = {
        // Only the first ") (" breaks.
        {"L (a) (b) (c) #2 x", "L (a)\n(b) (c)\n#2 x"},
        // A '#' two bytes before a '1' is itself replaced.
        {"L (a) (b) #11 x", "L (a)\n(b)\n\n11 x"},
        // Near the end of the text nothing is read past it.
        {"x)", "x)"},
        {"x) ", "x) "},
        {"#1", "#1"},
    };
    for (const auto &[in, out] : cases) {
        std::string s = in;
        // Blanks are overwritten with newlines in place, so the length never changes and the whole
        // string can be compared.
        version_rewrite(s.data(), s.size());
        EXPECT_EQ(s, out) << in;
    }
}

TEST(TextHelpers, StripSpaces) {
    // Leading blanks go, a colon counts as a blank, and each later run shrinks to one blank, even
    // at the end: "a  " becomes "a ".
    const std::pair<std::string, std::string> cases[] = {
        {"  eth0:  123   456", "eth0 123 456"},
        {"eth0:", "eth0 "},
        {"lo:1 2", "lo 1 2"},
        {"   ", ""},
        {"a  ", "a "},
    };
    for (const auto &[in, out] : cases) {
        std::string s = in;
        strip_spaces(s.data());
        // The text is shortened in place while s keeps its old size, so the comparison goes
        // through c_str() to stop at the new terminator.
        EXPECT_EQ(std::string(s.c_str()), out) << "'" << in << "'";
    }
}

TEST(TextHelpers, LocateMatchesAPrefix) {
    const char *lines[] = {"partition_id=5", "partition_entitled_capacity=150",
                           "partition_entitled_capacity=99"};
    lpar_count = 3;
    for (int i = 0; i < 3; i++) snprintf(lpar_buffer[i], sizeof(lpar_buffer[i]), "%s", lines[i]);
    // Two entries start with this key; the first in buffer order wins, giving 150 and not 99.
    EXPECT_STREQ(locate("partition_entitled_capacity"), "partition_entitled_capacity=150");
    EXPECT_STREQ(locate("partition_id"), "partition_id=5");
    EXPECT_STREQ(locate("pool="), "");
    // The lines are still in the buffer, so an empty result shows that the search is bounded by
    // lpar_count.
    lpar_count = 0;
    EXPECT_STREQ(locate("partition_id"), "");
}

} // namespace
