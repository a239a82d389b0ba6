#include "screen/screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/settings.h"
#include "core/snapshot.h"

WINDOW *padlpar, *padmap, *padhelp, *padmem, *padlarge, *padpage, *padcpu, *padsmp;
WINDOW *padlong, *padnet, *padneterr, *paddisk, *paddg, *padjfs, *padker, *padverb;
WINDOW *padnfs, *padtop, *padpsi, *padcgroup, *padreplay;
int welcome = 1;

// Set while curses owns the terminal, so that closing twice (a quit key, then
// the end of the run or an interrupt) leaves the terminal alone the second time.
static int screen_started = 0;

// Set once the colour pairs are defined: `b` can turn colour on in a run that
// started in black and white, and the pairs must exist before they are used.
static int colours_started = 0;

static void start_colours() {
    if (!cfg.colour) return;
    cfg.colour = has_colors();
    if (!cfg.colour) return;
    start_color();
    colours_started = 1;
    static const short fg[8] = {COLOR_WHITE, COLOR_RED,     COLOR_GREEN, COLOR_YELLOW,
                                COLOR_BLUE,  COLOR_MAGENTA, COLOR_CYAN,  COLOR_WHITE};
    for (short i = 0; i < 8; i++) init_pair(i, fg[i], COLOR_BLACK);
}

// Every pad and its size.
static const struct {
    // Points at the global variable rather than the pad, so one loop can test it and fill it in.
    WINDOW **pad;
    int rows, cols;
} pads[] = {
    {&padlpar, 11, 150},   {&padmap, 24, 150},  {&padhelp, 24, 150},    {&padmem, 20, 150},
    {&padlarge, 20, 150},  {&padpage, 20, 150}, {&padcpu, 20, 150},     {&padsmp, 256, 150},
    {&padlong, 256, 150},  {&padnet, 256, 150}, {&padneterr, 256, 150}, {&paddisk, 256, 150},
    {&paddg, 256, 150},    {&padjfs, 256, 150}, {&padker, 5, 150},      {&padverb, 8, 150},
    {&padnfs, 25, 150},    {&padtop, 256, 300}, {&padpsi, 8, 150},      {&padcgroup, 256, 300},
    {&padreplay, 24, 150},
};

// Creates only the pads that are missing, so a second call neither leaks nor replaces any. One
// that newpad() could not create stays null and is tried again.
void make_pads() {
    for (auto &pd : pads)
        if (!*pd.pad) *pd.pad = newpad(pd.rows, pd.cols);
}

void erase_pads() {
    for (auto &pd : pads)
        if (*pd.pad) werase(*pd.pad);
}

void screen_setup() {
    // Has to come first: the colour calls and newpad() below need curses running.
    initscr();
    screen_started = 1;
    cbreak();
    move(0, 0);
    refresh();
    start_colours();
    wclear(stdscr);
    make_pads();
}

void colour_on(WINDOW *w, int n) {
    if (cfg.colour && !colours_started && screen_started) start_colours();
    if (cfg.colour) wattrset(w, COLOR_PAIR(n));
}

void colour_off(WINDOW *w) {
    if (cfg.colour) wattrset(w, A_NORMAL);
}

void screen_text(int row, int col, const char *format, ...) {
    // A start outside the screen is dropped, which lets callers use fixed positions on a small
    // terminal.
    if (row < 0 || row >= LINES || col < 0 || col >= COLS) return;
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    // Clips at the right edge instead of wrapping: from column 70 of 80, at most 10 characters are
    // written.
    mvwaddnstr(stdscr, row, col, text, COLS - col);
}

void screen_title(pass_state &ps) {
    box(stdscr, 0, 0);
    screen_text(0, 1, "zolt");
    screen_text(0, 6, "%s", version);
    if (flash_on) screen_text(0, 15, "[H for help]");
    screen_text(0, 30, "Hostname=%s", cfg.hostname);
    screen_text(0, 52, "Refresh=%2.0fsecs ", ps.elapsed);
    screen_text(0, 70, "%02d:%02d.%02d", ps.tim.tm_hour, ps.tim.tm_min, ps.tim.tm_sec);
    wnoutrefresh(stdscr);
    if (welcome && getenv("ZOLT") == nullptr) {
        welcome_banner();
        ps.x = 18;
    } else {
        ps.x = 1;
    }
}

static void banner_letters() {
    static const char *const letters[6] = {
        " #######  #####  ##     ######", "     ##  ##   ## ##       ##  ",
        "    ##   ##   ## ##       ##  ", "   ##    ##   ## ##       ##  ",
        "  ##     ##   ## ##       ##  ", " #######  #####  ######   ##  ",
    };
    colour_on(stdscr, 2);
    screen_text(2, 3, "------------------------------");
    for (int i = 0; i < 6; i++) screen_text(3 + i, 3, "%s", letters[i]);
    screen_text(9, 3, "------------------------------");
    colour_off(stdscr);
}

void welcome_banner() {
    banner_letters();
    screen_text(2, 40, "For help type H or ...");
    screen_text(3, 40, " zolt -?  - hint");
    screen_text(4, 40, " zolt -h  - full");
    screen_text(6, 40, "To start the same way every time");
    screen_text(7, 40, " set the ZOLT ksh variable");
    screen_text(11, 3, "Use these keys to toggle statistics on/off:");
    screen_text(12, 3, "   c = CPU        l = CPU Long-term   - = Faster screen updates");
    screen_text(13, 3, "   m = Memory     j = Filesystems     + = Slower screen updates");
    screen_text(14, 3, "   d = Disks      n = Network         V = Virtual Memory");
    screen_text(15, 3, "   r = Resource   N = NFS             v = Verbose hints");
    screen_text(16, 3, "   k = kernel     t = Top-processes   . = only busy disks/procs");
    screen_text(17, 3, "   h = more options                   q = Quit");
}

void section_title(WINDOW *pad, const char *format, ...) {
    // The rule is drawn first and the title then written over its left end. COLS - 2 is the width
    // place_panel() shows.
    if (wmove(pad, 0, 0) == OK) whline(pad, ACS_HLINE, COLS - 2);
    wmove(pad, 0, 0);
    wattron(pad, A_STANDOUT);
    waddch(pad, ' ');
    va_list ap;
    va_start(ap, format);
    vw_printw(pad, format, ap);
    va_end(ap);
    waddch(pad, ' ');
    wattroff(pad, A_STANDOUT);
}

void note_panel(const char *title, const char *text, pass_state &ps) {
    werase(padreplay);
    section_title(padreplay, "%s", title);
    wprintw(padreplay, " %s", text);
    place_panel(padreplay, 1, ps);
}

void text_panel(const char *title, const char *const *lines, int n, pass_state &ps) {
    werase(padreplay);
    section_title(padreplay, "%s", title);
    for (int i = 0; i < n && i + 1 < getmaxy(padreplay); i++)
        mvwprintw(padreplay, i + 1, 5, "%s", lines[i]);
    place_panel(padreplay, n + 1, ps);
}

void replay_title(const char *text) {
    box(stdscr, 0, 0);
    screen_text(0, 1, "%s", text);
    wnoutrefresh(stdscr);
}

static void warning_line() { screen_text(LINES - 1, 10, "Warning: Some Statistics may not shown"); }

// Shows the pad from row ps.x and moves ps.x down by n. With 50 lines, ps.x 1 and n 20, the bottom
// is row 22 and the next panel starts at 21, covering the surplus rows. With 24 lines and ps.x 18
// the bottom is held at 22, above the frame. Once ps.x passes that limit curses draws nothing, but
// ps.x still grows and the warning appears.
void place_panel(WINDOW *pad, int n, pass_state &ps) {
    int bottom = ps.x + n + 2 <= LINES ? ps.x + n + 1 : LINES - 2;
    pnoutrefresh(pad, 0, 0, ps.x, 1, bottom, COLS - 2);
    ps.x += n;
    if (ps.x + 4 > LINES) warning_line();
}

void screen_end_of_pass(pass_state &ps) {
    if (cfg.show_verbose) {
        pnoutrefresh(padverb, 0, 0, 1, 1, LINES > 6 ? 6 : LINES - 2, COLS - 2);
        if (LINES <= 8) warning_line();
    }
    if (ps.x < LINES - 2) mvhline(ps.x, 1, ACS_HLINE, COLS - 2);
    move(0, 0);
    refresh();
    doupdate();
}

// The pads keep their contents and fixed sizes; only the part of them that place_panel() shows
// follows the new size.
void screen_reinit() {
    if (!screen_started) return;
    // Leaving curses mode and coming back through a refresh makes the library
    // take the terminal's new size into LINES and COLS.
    endwin();
    refresh();
    cbreak();
    start_colours();
    wclear(stdscr);
}

void screen_close() {
    if (!screen_started) return;
    // Cleared before the curses calls, so a call arriving while this one is still at work returns
    // at once.
    screen_started = 0;
    nocbreak();
    endwin();
}
