// The curses screen: the frame, the pads and the placement of panels.
// This is the one header that includes curses.
#pragma once
#include <curses.h>

#include "core/pass.h"

#undef timeout // curses macros that clash with ordinary names
#undef erase
#undef clear

extern WINDOW *padlpar, *padmap, *padhelp, *padmem, *padlarge, *padpage, *padcpu, *padsmp;
extern WINDOW *padlong, *padnet, *padneterr, *paddisk, *paddg, *padjfs, *padker, *padverb;
extern WINDOW *padnfs, *padtop, *padpsi, *padcgroup, *padreplay;
extern int welcome;

void screen_setup();
// Creates the pads that do not exist yet; they are kept for the whole run.
void make_pads();
// Empties every pad: after a key that clears the screen, no panel may show
// text of its earlier drawing where its new one draws nothing.
void erase_pads();
// Border, title bar and, while no key was pressed, the banner; sets ps.x.
void screen_title(pass_state &ps);
void welcome_banner();
// Row 0 of a pad: a rule with the highlighted title at its left end. The
// title is a printf-style format, so "%%" in it shows as one "%".
[[gnu::format(printf, 2, 3)]] void section_title(WINDOW *pad, const char *format, ...);
// Text on the standard screen at (row, col), cut at the screen's right edge
// instead of running on into the next row over the border and the panels.
[[gnu::format(printf, 3, 4)]] void screen_text(int row, int col, const char *format, ...);
// Copies a drawn panel of `n` rows to the screen at ps.x and moves ps.x on.
void place_panel(WINDOW *pad, int n, pass_state &ps);
void screen_end_of_pass(pass_state &ps);
// A one-row panel: the title on its rule, then why it shows nothing else.
void note_panel(const char *title, const char *text, pass_state &ps);
// A panel of a title and lines of text (at most 23).
void text_panel(const char *title, const char *const *lines, int n, pass_state &ps);
// The border and the title bar of a replay, in place of the live one.
void replay_title(const char *text);
// After a change of the window size: curses restarted at the new size, the
// standard screen cleared; the pads are kept.
void screen_reinit();
// Gives the terminal back in its normal mode; does nothing when curses is
// not running.
void screen_close();

// Colour pair n on a window while colour is on.
void colour_on(WINDOW *w, int n);
void colour_off(WINDOW *w);
