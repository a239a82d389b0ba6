#pragma once
#include <cstddef>

// Polls the keyboard (or, the first time, the ZOLT variable) and applies the
// keys found: poll_handled when keys were taken and every one was handled,
// poll_quit when a quit key was reached (control ends the program).
enum poll_result : int { poll_none = 0, poll_handled = 1, poll_quit = 2 };
poll_result checkinput();

// What one poll's characters did.
struct keys_outcome {
    int handled; // 1 when every character was a key
    int clear;   // a key asked for the standard screen to be cleared
    int quit;    // a quit key was reached; the characters after it were not looked at
};
// Applies `n` characters in order, stopping at the first one that is not a
// key or that quits. Touches settings only, never the screen.
keys_outcome apply_keys(const char *keys, size_t n);

// Makes the next poll apply ZOLT again and brings the banner back (tests run
// several starts in one process).
void keys_reset();
