#include "screen/screen.h"

#include <cstdlib>

#include "control/settings.h"
#include "control/snapshot.h"

WINDOW *padlpar, *padmap, *padhelp, *padmem, *padlarge, *padpage, *padcpu, *padsmp;
WINDOW *padlong, *padnet, *padneterr, *paddisk, *paddg, *padjfs, *padker, *padverb;
WINDOW *padnfs, *padtop;
int welcome = 1;

static void start_colours() {
    if (!colour) return;
    colour = has_colors();
    if (!colour) return;
    start_color();
    static const short fg[8] = {COLOR_WHITE, COLOR_RED,     COLOR_GREEN, COLOR_YELLOW,
                                COLOR_BLUE,  COLOR_MAGENTA, COLOR_CYAN,  COLOR_WHITE};
    for (short i = 0; i < 8; i++) init_pair(i, fg[i], COLOR_BLACK);
}

void screen_setup() {
    initscr();
    cbreak();
    move(0, 0);
    refresh();
    start_colours();
    wclear(stdscr);
    struct {
        WINDOW **pad;
        int rows, cols;
    } const pads[] = {
        {&padlpar, 11, 150}, {&padmap, 24, 150},    {&padhelp, 24, 150}, {&padmem, 20, 150},
        {&padlarge, 20, 150}, {&padpage, 20, 150},  {&padcpu, 20, 150},  {&padsmp, 256, 150},
        {&padlong, 256, 150}, {&padnet, 256, 150},  {&padneterr, 256, 150},
        {&paddisk, 256, 150}, {&paddg, 256, 150},   {&padjfs, 256, 150}, {&padker, 5, 150},
        {&padverb, 8, 150},   {&padnfs, 25, 150},   {&padtop, 256, 300},
    };
    for (auto &pd : pads) *pd.pad = newpad(pd.rows, pd.cols);
}

void colour_on(WINDOW *w, int n) {
    if (colour) wattrset(w, COLOR_PAIR(n));
}

void colour_off(WINDOW *w) {
    if (colour) wattrset(w, A_NORMAL);
}

void screen_title(pass_state &ps) {
    box(stdscr, 0, 0);
    mvprintw(0, 1, "zolt");
    mvprintw(0, 6, "%s", version);
    if (flash_on) mvprintw(0, 15, "[H for help]");
    mvprintw(0, 30, "Hostname=%s", hostname);
    mvprintw(0, 52, "Refresh=%2.0fsecs ", ps.elapsed);
    mvprintw(0, 70, "%02d:%02d.%02d", ps.tim.tm_hour, ps.tim.tm_min, ps.tim.tm_sec);
    wnoutrefresh(stdscr);
    if (welcome && getenv("ZOLT") == nullptr) {
        welcome_banner();
        ps.x = 18;
    } else {
        ps.x = 1;
    }
}

void welcome_banner() {
    static const char *const letters[6] = {
        "######   ####   #       ######", "    #   #    #  #         ##  ",
        "   #    #    #  #         ##  ", "  #     #    #  #         ##  ",
        " #      #    #  #         ##  ", "######   ####   ######    ##  ",
    };
    colour_on(stdscr, 2);
    mvprintw(2, 3, "------------------------------");
    for (int i = 0; i < 6; i++) mvprintw(3 + i, 3, "%s", letters[i]);
    mvprintw(9, 3, "------------------------------");
    colour_off(stdscr);
    mvprintw(2, 40, "For help type H or ...");
    mvprintw(3, 40, " zolt -?  - hint");
    mvprintw(4, 40, " zolt -h  - full");
    mvprintw(6, 40, "To start the same way every time");
    mvprintw(7, 40, " set the ZOLT ksh variable");
    mvprintw(11, 3, "Use these keys to toggle statistics on/off:");
    mvprintw(12, 3, "   c = CPU        l = CPU Long-term   - = Faster screen updates");
    mvprintw(13, 3, "   m = Memory     j = Filesystems     + = Slower screen updates");
    mvprintw(14, 3, "   d = Disks      n = Network         V = Virtual Memory");
    mvprintw(15, 3, "   r = Resource   N = NFS             v = Verbose hints");
    mvprintw(16, 3, "   k = kernel     t = Top-processes   . = only busy disks/procs");
    mvprintw(17, 3, "   h = more options                   q = Quit");
}

void section_title(WINDOW *pad, const char *title) {
    if (wmove(pad, 0, 0) == OK) whline(pad, ACS_HLINE, COLS - 2);
    wmove(pad, 0, 0);
    wattron(pad, A_STANDOUT);
    waddch(pad, ' ');
    // Titles are formats without values: "%%" shows as one "%".
    for (const char *c = title; *c; c++) {
        if (c[0] == '%' && c[1] == '%') c++;
        waddch(pad, static_cast<unsigned char>(*c));
    }
    waddch(pad, ' ');
    wattroff(pad, A_STANDOUT);
}

static void warning_line() { mvprintw(LINES - 1, 10, "Warning: Some Statistics may not shown"); }

void place_panel(WINDOW *pad, int n, pass_state &ps) {
    int bottom = ps.x + n + 2 <= LINES ? ps.x + n + 1 : LINES - 2;
    pnoutrefresh(pad, 0, 0, ps.x, 1, bottom, COLS - 2);
    ps.x += n;
    if (ps.x + 4 > LINES) warning_line();
}

void screen_end_of_pass(pass_state &ps) {
    if (show_verbose) {
        pnoutrefresh(padverb, 0, 0, 1, 1, LINES > 6 ? 6 : LINES - 2, COLS - 2);
        if (LINES <= 8) warning_line();
    }
    if (ps.x < LINES - 2) mvhline(ps.x, 1, ACS_HLINE, COLS - 2);
    move(0, 0);
    refresh();
    doupdate();
}

void screen_reinit() {
    endwin();
    initscr();
    cbreak();
    start_colours();
    wclear(stdscr);
}

void screen_close() {
    nocbreak();
    endwin();
}
