#include "support/support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/settings.h"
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
        // Marks the test as failed without stopping it, so the caller goes on with an empty
        // string.
        ADD_FAILURE() << "missing fixture file: " << path;
        return {};
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

temp_root::temp_root(const char *name) {
    // mkdtemp replaces the six X characters in place, so the template must be a writable string.
    std::string tmpl = std::string("/tmp/") + name + ".XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        ADD_FAILURE() << "mkdtemp " << tmpl;
        return;
    }
    // Set only on success: an empty dir tells the destructor that there is no tree to remove. It
    // must come before make_dir, which builds its path from it.
    dir = tmpl;
    make_dir("/proc");
    setenv("ZOLT_ROOT", dir.c_str(), 1);
}

temp_root::~temp_root() {
    unsetenv("ZOLT_ROOT");
    // Without this check a failed constructor would lead to removing an empty path.
    if (dir.empty()) return;
    std::error_code err;
    std::filesystem::remove_all(dir, err);
    if (err) ADD_FAILURE() << "removing " << dir << ": " << err.message();
}

void temp_root::write(const std::string &kernel_path, const std::string &text) const {
    std::filesystem::path full = path(kernel_path);
    std::error_code err;
    // The error is not looked at here, because a missing directory makes the write below fail, and
    // that is reported.
    std::filesystem::create_directories(full.parent_path(), err);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    if (!(out << text)) ADD_FAILURE() << "cannot write " << full;
}

void temp_root::copy(const std::string &fixture_name, const std::string &kernel_path) const {
    write(kernel_path, fixture(fixture_name));
}

void temp_root::make_dir(const std::string &kernel_path) const {
    std::error_code err;
    std::filesystem::create_directories(path(kernel_path), err);
    if (err) ADD_FAILURE() << "mkdir " << path(kernel_path) << ": " << err.message();
}

void temp_root::remove(const std::string &kernel_path) const {
    std::error_code err;
    // An absent path is not an error for remove_all, so removing something twice passes.
    std::filesystem::remove_all(path(kernel_path), err);
    if (err) ADD_FAILURE() << "removing " << path(kernel_path) << ": " << err.message();
}

// These stay for the whole run; a set screen_now marks that curses has been started.
static SCREEN *screen_now;
static FILE *screen_out, *screen_in;

void test_screen(int rows, int cols) {
    if (screen_now) {
        resizeterm(rows, cols);
        return;
    }
    screen_out = fopen("/dev/null", "w");
    screen_in = fopen("/dev/null", "r");
    // The fixed terminal type keeps the result independent of the TERM variable.
    screen_now = newterm("xterm", screen_out, screen_in);
    set_term(screen_now);
    // /dev/null has no window size to ask for, so the size is set explicitly, before the pads are
    // made.
    resizeterm(rows, cols);
    make_pads();
}

// Line-drawing characters as plain text: rules '-', sides '|', corners '+'.
static char line_char(chtype ch) {
    char a = static_cast<char>(ch & A_CHARTEXT);
    if (!(ch & A_ALTCHARSET)) return a;
    // Built on each call, because curses fills in the ACS values only when a terminal is started.
    // Comparing just the character bits ignores colour and other attributes.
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
        // Reading a cell this way also moves the window's cursor, so text added afterwards needs
        // its own position.
        chtype ch = mvwinch(w, row, c);
        s += line_char(ch);
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::vector<std::string> rows_text(WINDOW *w, int from, int count) {
    std::vector<std::string> rows;
    for (int r = from; r < from + count; r++) rows.push_back(row_text(w, r));
    return rows;
}

// fp is the recorder's own global pointer. A file from tmpfile is deleted when it is closed.
record_capture::record_capture() { fp = tmpfile(); }

record_capture::~record_capture() {
    fclose(fp);
    fp = nullptr;
}

std::string record_capture::text() {
    // The flush comes first so that buffered output is in the file. The position is then the
    // length, as writing continues at the end.
    fflush(fp);
    long end = ftell(fp);
    std::string s(static_cast<size_t>(end), 0);
    rewind(fp);
    size_t got = fread(s.data(), 1, s.size(), fp);
    s.resize(got);
    // Returns to the end so that later records are appended; C also requires a seek between
    // reading and writing the same stream.
    fseek(fp, 0, SEEK_END);
    return s;
}

option_result parse_command_line(std::vector<std::string> words) {
    settings_reset();
    static std::vector<std::string> keep; // getopt keeps pointers into argv
    keep = std::move(words);
    keep.insert(keep.begin(), "zolt");
    std::vector<char *> argv;
    for (auto &w : keep) argv.push_back(w.data());
    argv.push_back(nullptr);
    const char *bad = nullptr;
    option_result r = parse_options(static_cast<int>(keep.size()), argv.data(), &bad);
    if (r == OPT_RUN) apply_defaults();
    return r;
}
