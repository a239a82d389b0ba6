#include <gtest/gtest.h>

#include <string>

#include "kernel/names.h"

namespace {

TEST(Names, UnsafeBytesBecomeUnderscores) {
    struct {
        std::string raw;
        name_use use;
        const char *clean;
    } const cases[] = {
        {"eth0", name_use::field, "eth0"},
        {"v,x", name_use::field, "v_x"},
        {"a\nCPU_ALL,T0002\r", name_use::field, "a_CPU_ALL_T0002_"},
        {"\x1b]2;PWNED\x07", name_use::field, "_]2;PWNED_"},
        {"tab\there\x7f\x01", name_use::field, "tab_here__"},
        {"/mnt/m,evil", name_use::field, "/mnt/m_evil"},
        {"caf\xc3\xa9", name_use::field, "caf\xc3\xa9"}, // UTF-8 is no control byte
        {"sort -k1,2 -t, f\n", name_use::command, "sort -k1,2 -t, f_"},
        {"a/b\n,c", name_use::file, "a_b__c"},
    };
    for (auto &c : cases) {
        clean_name<64> out(c.raw.c_str(), c.use);
        EXPECT_STREQ(out.s, c.clean) << c.raw;
        std::string in_place = c.raw;
        clean_in_place(in_place.data(), c.use);
        EXPECT_EQ(in_place, c.clean) << c.raw;
    }
}

TEST(Names, CutAtTheBuffer) {
    char out[4];
    EXPECT_EQ(clean_copy(out, sizeof(out), "a,bcdef"), 3u);
    EXPECT_STREQ(out, "a_b");
    EXPECT_EQ(clean_copy(out, sizeof(out), nullptr), 0u);
    EXPECT_STREQ(out, "");
}

} // namespace
