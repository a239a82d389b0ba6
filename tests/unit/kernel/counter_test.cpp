#include <gtest/gtest.h>

#include "kernel/counter.h"

// The growth a reading gives after the one before: past 2^32 as it is,
// across a 32-bit wrap as the counter counted, and a reset as a drop.
TEST(Counter, GrowthAcrossAWrapAndAtAReset) {
    const unsigned long long top = 4294967296ULL;
    const struct {
        unsigned long long then, now;
        bool wrapped;
        unsigned long long unwrapped;
    } cases[] = {
        {100, 600, false, 600},
        {600, 600, false, 600},
        // Above 2^32: a 64-bit kernel's counter, read whole.
        {5007953056ULL, 5007954056ULL, false, 5007954056ULL},
        // Across the wrap of a 32-bit counter.
        {top - 1000, 24, true, top + 24},
        {top - 1, 0, true, top},
        {3500000000ULL, 1000000000ULL, true, top + 1000000000ULL},
        // Less than half the range back: a reset, not a wrap.
        {top - 1000, top - 2000, false, top - 2000},
        {1000000, 5, false, 5},
        {2147483648ULL, 0, false, 0},
        {3000000000ULL, 1000000000ULL, false, 1000000000ULL},
        // From above 2^32 no 32-bit counter can have wrapped.
        {top + 5, 3, false, 3},
        {5007953056ULL, 10, false, 10},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(counter_wrapped(c.now, c.then), c.wrapped) << c.then << " to " << c.now;
        EXPECT_EQ(counter_unwrapped(c.now, c.then), c.unwrapped) << c.then << " to " << c.now;
    }
    // Kilobytes of halved sectors wrap at 2^31.
    EXPECT_EQ(counter_unwrapped(12, top / 2 - 500, top / 2), top / 2 + 12);
}
