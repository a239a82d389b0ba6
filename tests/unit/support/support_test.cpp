#include <gtest/gtest.h>

#include "support/support.h"

TEST(Support, ReadsBackAPad) {
    test_screen(24, 80);
    section_title(padker, "Kernel");
    EXPECT_EQ(row_text(padker, 0).substr(0, 11), " Kernel ---");
}
