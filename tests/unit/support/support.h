// Shared helpers of the unit tests.
#pragma once
#include <string>
#include <vector>

#include "core/settings.h"
#include "screen/screen.h"

// Reads a whole file (a fixture, say) into a string; empty when missing.
std::string read_file(const std::string &path);
// A fixture file of tests/fixtures; a missing one fails the test that asked, naming the file.
std::string fixture(const std::string &name);

// A real curses terminal of the given size on /dev/null, with the pads made.
// Call again to change the size; the pads are made once.
void test_screen(int rows, int cols);
// Row `row` of a window as text, trailing blanks removed; line-drawing
// characters show as '-' (rules), '|' (sides) and '+' (corners).
std::string row_text(WINDOW *w, int row);
// Rows from..from+count-1 of a window, each as row_text gives it.
std::vector<std::string> rows_text(WINDOW *w, int from, int count);

// A data root in a temporary directory, /tmp/<name>.XXXXXX with an empty
// proc directory in it: ZOLT_ROOT names it while the object lives, and the
// tree goes with the object. Paths are kernel paths ("/proc/stat").
struct temp_root {
    std::string dir;
    explicit temp_root(const char *name = "zolt-root");
    ~temp_root();
    temp_root(const temp_root &) = delete;
    temp_root &operator=(const temp_root &) = delete;
    // The path below the root.
    std::string path(const std::string &kernel_path) const { return dir + kernel_path; }
    // Writes the whole file, making the directories it is in.
    void write(const std::string &kernel_path, const std::string &text) const;
    // A file copied from tests/fixtures.
    void copy(const std::string &fixture_name, const std::string &kernel_path) const;
    void make_dir(const std::string &kernel_path) const;
    // Removes a file or a directory tree.
    void remove(const std::string &kernel_path) const;
};

// Points the recording file at a temporary file; text() returns what was
// written so far.
struct record_capture {
    record_capture();
    ~record_capture();
    std::string text();
};

// Parses a command line (without the program's name) as main does, from
// settings_reset(), then applies the mode defaults when it runs.
option_result parse_command_line(std::vector<std::string> words);
