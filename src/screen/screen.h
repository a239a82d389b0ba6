// The curses screen: the frame, the pads and the placement of panels.
// This is the one header that includes curses.
#pragma once
#include <curses.h>

#include "control/pass.h"

#undef timeout // curses macros that clash with ordinary names
#undef erase
#undef clear

extern WINDOW *padlpar, *padmap, *padhelp, *padmem, *padlarge, *padpage, *padcpu, *padsmp;
extern WINDOW *padlong, *padnet, *padneterr, *paddisk, *paddg, *padjfs, *padker, *padverb;
extern WINDOW *padnfs, *padtop;
extern int welcome;

void screen_setup();
// Border, title bar and, while no key was pressed, the banner; sets ps.x.
void screen_title(pass_state &ps);
void welcome_banner();
// Row 0 of a pad: a rule with the highlighted title at its left end.
void section_title(WINDOW *pad, const char *title);
// Copies a drawn panel of `n` rows to the screen at ps.x and moves ps.x on.
void place_panel(WINDOW *pad, int n, pass_state &ps);
void screen_end_of_pass(pass_state &ps);
void screen_reinit();
void screen_close();

// Colour pair n on a window while colour is on.
void colour_on(WINDOW *w, int n);
void colour_off(WINDOW *w);
