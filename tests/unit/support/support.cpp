#include "support/support.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "control/settings.h"
#include "record/record.h"

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string fixture(const std::string &name) {
    std::string path = std::string(ZOLT_FIXTURES) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    // A missing fixture is a broken checkout, not an empty reading.
    if (!in) {
        ADD_FAILURE() << "missing fixture file: " << path;
        return {};
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

static SCREEN *screen_now;
static FILE *screen_out, *screen_in;

void test_screen(int rows, int cols) {
    if (screen_now) {
        resizeterm(rows, cols);
        return;
    }
    screen_out = fopen("/dev/null", "w");
    screen_in = fopen("/dev/null", "r");
    screen_now = newterm("xterm", screen_out, screen_in);
    set_term(screen_now);
    resizeterm(rows, cols);
    make_pads();
}

// Line-drawing characters as plain text: rules '-', sides '|', corners '+'.
static char line_char(chtype ch) {
    char a = static_cast<char>(ch & A_CHARTEXT);
    if (!(ch & A_ALTCHARSET)) return a;
    const struct {
        chtype acs;
        char text;
    } lines[] = {{ACS_HLINE, '-'},    {ACS_VLINE, '|'},    {ACS_ULCORNER, '+'},
                 {ACS_URCORNER, '+'}, {ACS_LLCORNER, '+'}, {ACS_LRCORNER, '+'}};
    for (auto &l : lines)
        if ((l.acs & A_CHARTEXT) == (ch & A_CHARTEXT)) return l.text;
    return a;
}

std::string row_text(WINDOW *w, int row) {
    int cols = getmaxx(w);
    std::string s;
    for (int c = 0; c < cols; c++) {
        chtype ch = mvwinch(w, row, c);
        s += line_char(ch);
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

record_capture::record_capture() { fp = tmpfile(); }

record_capture::~record_capture() {
    fclose(fp);
    fp = nullptr;
}

std::string record_capture::text() {
    fflush(fp);
    long end = ftell(fp);
    std::string s(static_cast<size_t>(end), 0);
    rewind(fp);
    size_t got = fread(s.data(), 1, s.size(), fp);
    s.resize(got);
    fseek(fp, 0, SEEK_END);
    return s;
}
