#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/snapshot.h"
#include "screen/keys.h"
#include "screen/panels.h"
#include "screen/screen.h"
#include "support/support.h"

namespace {

// A cleared screen of the given size, the pads emptied, a pass at 14:05:03
// that came 3 seconds after the previous one.
class Frame : public ::testing::Test {
  protected:
    pass_state ps;
    void start(int rows, int cols) {
        test_screen(rows, cols);
        werase(stdscr);
        for (WINDOW *pad : {padhelp, padverb, padsmp, padnet, paddisk, padcpu}) werase(pad);
        cfg.colour = 0;
        flash_on = 0;
        cfg.show_verbose = 0;
        keys_reset();
        unsetenv("ZOLT");
        snprintf(cfg.hostname, sizeof(cfg.hostname), "alpha");
        ps = pass_state();
        ps.elapsed = 3.0;
        ps.tim.tm_hour = 14;
        ps.tim.tm_min = 5;
        ps.tim.tm_sec = 3;
    }
    void TearDown() override {
        keys_reset();
        unsetenv("ZOLT");
    }
    // A whole screen row as the terminal will show it.
    static std::string shown(int row) { return row_text(newscr, row); }
};

// A row inside the border: the sides at columns 0 and COLS - 1.
std::string framed(const std::string &inside) {
    std::string s = "|" + inside;
    s.resize(static_cast<size_t>(COLS - 1), ' ');
    return s + "|";
}

std::string rule(size_t n) { return std::string(n, '-'); }

TEST_F(Frame, TitleBarOnEightyColumns) {
    start(24, 80);
    // With flash_on set the help hint fills columns 15 to 26; with it clear, dashes run on up to
    // the host name at column 30.
    flash_on = 1;
    // Setting ZOLT keeps the banner away, so ps.x stays at 1, the first row inside the border.
    setenv("ZOLT", "", 1);
    screen_title(ps);
    EXPECT_EQ(row_text(stdscr, 0), "+zolt-12a------[H for help]---Hostname=alpha--------"
                                   "Refresh= 3secs ---14:05.03-+");
    EXPECT_EQ(row_text(stdscr, 1), framed(""));
    EXPECT_EQ(row_text(stdscr, 23), "+" + rule(78) + "+");
    EXPECT_EQ(ps.x, 1);

    flash_on = 0;
    werase(stdscr);
    screen_title(ps);
    EXPECT_EQ(row_text(stdscr, 0), "+zolt-12a---------------------Hostname=alpha--------"
                                   "Refresh= 3secs ---14:05.03-+");
}

TEST_F(Frame, TitleTextsAreCutAtANarrowScreensEdge) {
    start(24, 60);
    setenv("ZOLT", "", 1);
    snprintf(cfg.hostname, sizeof(cfg.hostname), "a-host-name-longer-than-the-space-left");
    screen_title(ps);
    // The refresh time at column 52 writes over the long host name and is cut
    // at the edge; the clock at column 70 is off the screen.
    EXPECT_EQ(row_text(stdscr, 0), "+zolt-12a---------------------Hostname=a-host-name-lRefresh=");
    // Nothing runs on into the next row.
    EXPECT_EQ(row_text(stdscr, 1), framed(""));
}

TEST_F(Frame, WelcomeBanner) {
    start(24, 80);
    screen_title(ps);
    // The banner's 16 rows stand on rows 2 to 17, with row 1 left blank, so the first panel would
    // start at row 18.
    EXPECT_EQ(ps.x, 18);
    const std::vector<std::string> want = {
        "  ------------------------------       For help type H or ...",
        "   #######  #####  ##     ######        zolt -?  - hint",
        "       ##  ##   ## ##       ##          zolt -h  - full",
        "      ##   ##   ## ##       ##",
        "     ##    ##   ## ##       ##         To start the same way every time",
        "    ##     ##   ## ##       ##          set the ZOLT ksh variable",
        "   #######  #####  ######   ##",
        "  ------------------------------",
        "",
        "  Use these keys to toggle statistics on/off:",
        "     c = CPU        l = CPU Long-term   - = Faster screen updates",
        "     m = Memory     j = Filesystems     + = Slower screen updates",
        "     d = Disks      n = Network         V = Virtual Memory",
        "     r = Resource   N = NFS             v = Verbose hints",
        "     k = kernel     t = Top-processes   . = only busy disks/procs",
        "     h = more options                   q = Quit",
    };
    for (size_t i = 0; i < want.size(); i++) {
        int row = 2 + static_cast<int>(i);
        EXPECT_EQ(row_text(stdscr, row), framed(want[i])) << "row " << row;
    }
}

TEST_F(Frame, NoBannerOnceAKeyWasPressedOrWithZolt) {
    start(24, 80);
    welcome = 0;
    screen_title(ps);
    EXPECT_EQ(ps.x, 1);
    // Row 3 would hold the top of the large letters if the banner had been drawn.
    EXPECT_EQ(row_text(stdscr, 3), framed(""));

    start(24, 80);
    setenv("ZOLT", "cmt", 1);
    screen_title(ps);
    EXPECT_EQ(ps.x, 1);
    EXPECT_EQ(row_text(stdscr, 3), framed(""));
}

// A panel of n rows: its title on row 0 and a numbered line on each row.
void fill(WINDOW *pad, const char *title, int n) {
    section_title(pad, "%s", title);
    for (int r = 1; r < n; r++) mvwprintw(pad, r, 0, "%s %d", title, r);
}

TEST_F(Frame, SectionTitleIsAFormat) {
    start(24, 80);
    section_title(padsmp, "CPU %d%% busy", 42);
    EXPECT_EQ(row_text(padsmp, 0), " CPU 42% busy " + rule(64));
}

// Three panels of 20, 10 and 5 rows on 39 and 40 rows: the third ends at
// row 36, so only the shorter screen has no room for more and warns.
TEST_F(Frame, PlacementAndWarningLine) {
    for (int lines : {39, 40}) {
        start(lines, 80);
        setenv("ZOLT", "", 1);
        screen_title(ps);
        std::vector<int> rows;
        for (auto [pad, title, n] :
             {std::tuple{padsmp, "one", 20}, {padnet, "two", 10}, {paddisk, "three", 5}}) {
            fill(pad, title, n);
            rows.push_back(ps.x);
            place_panel(pad, n, ps);
        }
        screen_end_of_pass(ps);
        EXPECT_EQ(rows, (std::vector<int>{1, 21, 31}));
        EXPECT_EQ(ps.x, 36);
        EXPECT_EQ(shown(1), framed(" one " + rule(73)));
        EXPECT_EQ(shown(20), framed("one 19"));
        EXPECT_EQ(shown(21), framed(" two " + rule(73)));
        EXPECT_EQ(shown(30), framed("two 9"));
        EXPECT_EQ(shown(31), framed(" three " + rule(71)));
        EXPECT_EQ(shown(35), framed("three 4"));
        EXPECT_EQ(shown(36), framed(rule(78))) << "closing rule";
        std::string bottom = "+" + rule(78) + "+";
        if (lines == 39) bottom.replace(10, 38, "Warning: Some Statistics may not shown");
        EXPECT_EQ(shown(lines - 1), bottom) << lines << " rows";
    }
}

TEST_F(Frame, PanelBelowTheScreenIsClippedAboveTheBottomBorder) {
    start(10, 20);
    setenv("ZOLT", "", 1);
    screen_title(ps);
    fill(padsmp, "cpu", 20);
    place_panel(padsmp, 20, ps);
    screen_end_of_pass(ps);
    // Pad row 0 goes to screen row 1, so row 8, the last inside the border, shows pad row 7. The
    // other 12 rows of the panel are cut off.
    EXPECT_EQ(shown(8), "|cpu 7             |");
    EXPECT_EQ(shown(9), "+---------Warning: S");
}

TEST_F(Frame, HelpPanelAloneOnTwentyFourRows) {
    start(24, 80);
    welcome = 0;
    cfg.show_help = 1;
    screen_title(ps);
    help_panel(ps);
    screen_end_of_pass(ps);
    EXPECT_EQ(ps.x, 21);
    EXPECT_EQ(shown(1), framed(" HELP " + rule(72)));
    EXPECT_EQ(shown(2), framed("     key  --- statistics which toggle on/off ---"));
    EXPECT_EQ(shown(10), framed("     d = Disk I/O Graphs D=Stats      o = Disks %Busy Map"));
    EXPECT_EQ(shown(14),
              framed("     b = black & white mode           P = Pressure  G = Control groups"));
    EXPECT_EQ(shown(19), framed("     0 = reset peak counts to zero (peak = \">\")"));
    EXPECT_EQ(shown(20).substr(0, 11), "|     zolt ");
    EXPECT_EQ(shown(21), framed(rule(78))) << "closing rule";
    EXPECT_EQ(shown(22), framed("")) << "row 21 of the pad, empty";
    EXPECT_EQ(shown(23), "+---------Warning: Some Statistics may not shown" + rule(31) + "+");
    cfg.show_help = 0;
}

TEST_F(Frame, VerboseHeadingAboveTheHelpPanel) {
    start(40, 80);
    welcome = 0;
    cfg.show_verbose = 1;
    screen_title(ps);
    verbose_panel(ps);
    EXPECT_EQ(ps.x, 7);
    help_panel(ps);
    screen_end_of_pass(ps);
    EXPECT_EQ(shown(1), framed(" Verbose Mode " + rule(64)));
    EXPECT_EQ(shown(2), framed(" Code    Resource            Stats   Now        Warn    Danger"));
    EXPECT_EQ(shown(7), framed(" HELP " + rule(72)));
    EXPECT_EQ(shown(27), framed(rule(78)));
}

TEST_F(Frame, VerbosePadOnAShortScreenWarns) {
    start(8, 80);
    welcome = 0;
    cfg.show_verbose = 1;
    screen_title(ps);
    verbose_panel(ps);
    screen_end_of_pass(ps);
    EXPECT_EQ(shown(1), framed(" Verbose Mode " + rule(64)));
    EXPECT_EQ(shown(7), "+---------Warning: Some Statistics may not shown" + rule(31) + "+");
}

} // namespace
