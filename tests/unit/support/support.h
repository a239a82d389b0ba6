// Shared helpers of the unit tests.
#pragma once
#include <string>

#include "screen/screen.h"

// Reads a whole file (a fixture, say) into a string; empty when missing.
std::string read_file(const std::string &path);
// A fixture file of tests/fixtures; a missing one stops the tests with its name.
std::string fixture(const std::string &name);

// A real curses terminal of the given size on /dev/null, with the pads made.
// Call again to change the size; the pads are made once.
void test_screen(int rows, int cols);
// Row `row` of a window as text, trailing blanks removed; line-drawing
// characters show as '-' (rules), '|' (sides) and '+' (corners).
std::string row_text(WINDOW *w, int row);

// Points the recording file at a temporary file; text() returns what was
// written so far.
struct record_capture {
    record_capture();
    ~record_capture();
    std::string text();
};
