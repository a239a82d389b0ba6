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
