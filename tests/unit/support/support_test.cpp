#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/support.h"

TEST(Support, ReadsBackAPad) {
    test_screen(24, 80);
    section_title(padker, "Kernel");
    EXPECT_EQ(row_text(padker, 0).substr(0, 11), " Kernel ---");
}

// The tree goes with the object, whatever its name, and ZOLT_ROOT with it.
TEST(Support, TempRootGoesWithItsTree) {
    std::string dir;
    {
        temp_root root("zolt root's `x`");
        dir = root.dir;
        ASSERT_STREQ(getenv("ZOLT_ROOT"), dir.c_str());
        root.write("/proc/net/rpc/nfs", "net 1 2 3\n");
        EXPECT_EQ(read_file(dir + "/proc/net/rpc/nfs"), "net 1 2 3\n");
        root.write("/proc/net/rpc/nfs", "x");
        EXPECT_EQ(read_file(dir + "/proc/net/rpc/nfs"), "x");
    }
    EXPECT_EQ(getenv("ZOLT_ROOT"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir)) << dir;
}

// A fixture missing from the checkout fails the test with its path, rather
// than passing on as an empty reading.
TEST(Support, AMissingFixtureFailsWithItsName) {
    EXPECT_NONFATAL_FAILURE(fixture("proc/no-such-file"),
                            "missing fixture file: " ZOLT_FIXTURES "/proc/no-such-file");
    EXPECT_NE(fixture("big-smp/stat.1"), "");
}
