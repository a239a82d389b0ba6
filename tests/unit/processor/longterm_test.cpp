#include <gtest/gtest.h>

#include <string>

#include "control/sections.h"
#include "processor/cpu_test_support.h"
#include "screen/keys.h"
#include "stats/processor/longterm.h"
#include "stats/processor/processor.h"
#include "support/support.h"

namespace {

std::string rep(int n, char c) { return std::string(static_cast<size_t>(n), c); }

// The chart as the next pass draws it.
void draw() { plot_snap(padlong, longterm_figures_now()); }

// Column `col` of the long-term pad, rows 1 (100 %) down to 20 (5 %).
std::string column(int col) {
    std::string s;
    // A_CHARTEXT drops the attributes, so colours do not enter the comparison; index 0 of the
    // result is the 100 % row.
    for (int r = 1; r <= 20; r++) s += static_cast<char>(mvwinch(padlong, r, col) & A_CHARTEXT);
    return s;
}

class Longterm : public CpuMachine {
  protected:
    void SetUp() override {
        CpuMachine::SetUp();
        test_screen(60, 160);
        werase(padlong);
        snap_clear();
        // A guide line left pending by another test would be drawn over the first graph here.
        dotline = 0;
    }
};

TEST_F(Longterm, StacksUserSystemAndWaitCells) {
    plot_save(50, 20, 10, 20);
    draw();
    // Levels 0-9 user, 10-13 system, 14-15 wait, the rest blank.
    EXPECT_EQ(column(6), "    wwssss" + rep(10, 'U'));
}

TEST_F(Longterm, TheFirstDrawingHasTheCursorAndMarkAfterTheSample) {
    plot_save(50, 20, 10, 20);
    draw();
    // Average busy 70 %: the mark on row 21 - 14 = 7, in the cursor column.
    EXPECT_EQ(column(7), "||||||+" + rep(13, '|'));
    EXPECT_EQ(column(8), rep(20, ' '));
    EXPECT_EQ(row_text(padlong, 0), " CPU +" + rep(73, '-') + "+");
    EXPECT_EQ(row_text(padlong, 1), "100%-| |");
    EXPECT_EQ(row_text(padlong, 20), "  5%-|U|");
    EXPECT_EQ(row_text(padlong, 21), "     +" + rep(73, '-') + "+");
}

TEST_F(Longterm, TheMarkStandsAtTheAverageBand) {
    plot_save(49.9, 0, 0, 50.1);
    draw();
    EXPECT_EQ(snap_average(), 49);
    EXPECT_EQ(column(7), rep(11, '|') + "+" + rep(8, '|')); // row 12, the 45 % row
}

TEST_F(Longterm, BelowFivePercentTheMarkIsOnTheBottomBorder) {
    plot_save(4, 0, 0, 96);
    draw();
    EXPECT_EQ(row_text(padlong, 21), "     +-+" + rep(71, '-') + "+");
}

TEST_F(Longterm, TheAverageTruncatesAfterEverySample) {
    plot_save(1.9, 0, 0, 98.1);
    plot_save(0.1, 0, 0, 99.9);
    EXPECT_EQ(snap_average(), 0); // 1 + 0 over 2, not 2.0 over 2
    // Idle is left out of busy: 30 + 12.5 is 42.5, cut to 42.
    plot_save(30, 12.5, 0, 57.5);
    EXPECT_EQ(snap_average(), 14); // (1 + 0 + 42) / 3
}

TEST_F(Longterm, AfterSeventyTwoSamplesTheRingStartsOver) {
    for (int i = 0; i < 72; i++) plot_save(10, 0, 0, 90);
    EXPECT_EQ(next_cpu_snap, 0);
    EXPECT_EQ(cpu_snap_all, 1);
    plot_save(100, 0, 0, 0);
    EXPECT_EQ(next_cpu_snap, 1);
    EXPECT_EQ(snap_average(), (100 + 71 * 10) / 72);
    draw();
    EXPECT_EQ(column(6), rep(20, 'U'));
    EXPECT_EQ(column(8), rep(18, ' ') + "UU");
    EXPECT_EQ(column(7), rep(18, '|') + "+|"); // 11 % on the 10 % row
}

// Wrapped, the average covers all 72 slots: 71 samples of 9 % and one of
// 100 % make 10 % (the 10 % row), where 71 slots or the one written since
// the wrap would make 9 % (the 5 % row).
TEST_F(Longterm, AfterTheWrapTheMarkAveragesAllSeventyTwoSlots) {
    for (int i = 0; i < 71; i++) plot_save(5, 4, 0, 91);
    plot_save(60, 40, 0, 0);
    plot_save(9, 0, 0, 91);
    ASSERT_EQ(next_cpu_snap, 1);
    EXPECT_EQ(snap_average(), 10);
    draw();
    EXPECT_EQ(column(7), rep(18, '|') + "+|");
}

// The keys 6 to 9 set the guide line of the next drawing at 60 % to 90 %.
TEST_F(Longterm, TheGuideLineKeysDrawAtTheirTenths) {
    struct {
        const char *key;
        int row;
        const char *label;
    } const cases[] = {
        {"6", 9, " 60%-|"},
        {"7", 7, " 70%-|"},
        {"8", 5, " 80%-|"},
        {"9", 3, " 90%-|"},
    };
    plot_save(0, 0, 0, 100);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        werase(padlong);
        ASSERT_EQ(apply_keys(c.key, 1).handled, 1);
        draw();
        for (int r = 1; r <= 20; r++)
            if (r == c.row)
                EXPECT_EQ(row_text(padlong, r), c.label + rep(72, '+'));
            else
                EXPECT_EQ(row_text(padlong, r).find('+', 6), std::string::npos) << "row " << r;
    }
}

TEST_F(Longterm, TheGuideLineIsDrawnOnce) {
    plot_save(0, 0, 0, 100);
    dotline = 8;
    draw();
    EXPECT_EQ(row_text(padlong, 5), " 80%-|" + rep(72, '+'));
    EXPECT_EQ(dotline, 0);
    draw();
    EXPECT_EQ(row_text(padlong, 5), " 80%-| |");
}

TEST_F(Longterm, ClearingEmptiesTheRing) {
    for (int i = 0; i < 80; i++) plot_save(60, 10, 5, 25);
    snap_clear();
    EXPECT_EQ(next_cpu_snap, 0);
    EXPECT_EQ(cpu_snap_all, 0);
    plot_save(20, 0, 0, 80);
    EXPECT_EQ(snap_average(), 20);
    draw();
    EXPECT_EQ(column(8), rep(20, ' '));
}

TEST_F(Longterm, ASampleIsTheTotalsShareOfThePass) {
    start("cpu  300 0 200 1400 100 0 0 0\ncpu0 300 0 200 1400 100 0 0 0\n");
    q->cpu_total = ticks(200, 100, 0, 1100);
    pass_state ps;
    ps.x = 1;
    section_pass(section_named("long-term CPU"), ps);
    EXPECT_EQ(next_cpu_snap, 1);
    EXPECT_NEAR(cpu_snap[0].user, 100.0 / 6, 1e-9);
    EXPECT_NEAR(cpu_snap[0].iowait, 100.0 / 6, 1e-9);
    EXPECT_EQ(cpu_snap[0].idle, 50.0);
    // A sixth of the pass each: levels 0-2 user, 3-6 system, 7-9 wait.
    EXPECT_EQ(column(6), rep(10, ' ') + "wwwssssUUU");
    EXPECT_EQ(ps.x, 23);
}

TEST_F(Longterm, RecordingTakesSamplesButDrawsNothing) {
    start("cpu  300 0 200 1400 100 0 0 0\ncpu0 300 0 200 1400 100 0 0 0\n");
    q->cpu_total = ticks(300, 200, 100, 1400); // no tick passed: a zero sample
    cfg.cursed = 0;
    pass_state ps;
    section_pass(section_named("long-term CPU"), ps);
    EXPECT_EQ(next_cpu_snap, 1);
    EXPECT_EQ(cpu_snap[0].user + cpu_snap[0].kernel + cpu_snap[0].iowait + cpu_snap[0].idle, 0.0);
    EXPECT_EQ(row_text(padlong, 0), "");
    EXPECT_EQ(ps.x, 0);
}

} // namespace
