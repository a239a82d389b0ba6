// A kernel file read whole at every reading, through the data root: kept open
// and rewound between readings, or opened afresh for each one (`reread`, or a
// file whose reader always reopens it). Failure is a value; the first failure
// of each file, other than the file not being there at all, is kept to be said
// to the user (kernel_failures_take).
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum class kread {
    ok,     // the whole file is in text()
    absent, // no such file: usual for a source this kernel does not have
    failed, // it exists but cannot be opened or read (error() says why)
};

class kernel_file {
  public:
    enum mode {
        keep_open, // kept open and rewound, unless `reread` is set
        reopen,    // opened and closed at every reading
    };
    explicit kernel_file(const char *path, mode how = keep_open) : path_(path), how_(how) {}
    ~kernel_file() { close(); }
    kernel_file(const kernel_file &) = delete;
    kernel_file &operator=(const kernel_file &) = delete;

    // The whole file from its start. After a failure the text is empty and
    // the next reading opens the file again.
    kread read();
    // The text of the last good reading, ended by a 0 ("" after a failure).
    const char *text() const { return size_ ? buf_.data() : ""; }
    std::string_view view() const { return {text(), size_}; }
    size_t size() const { return size_; }
    // The error number of the last failure, 0 after a good reading.
    int error() const { return err_; }
    const char *path() const { return path_; }
    void set_mode(mode how) { how_ = how; }
    mode how() const { return how_; }
    // Closes the file and forgets its text.
    void close();

  private:
    kread fail(int err, const char *doing);
    const char *path_;
    mode how_;
    FILE *fp_ = nullptr;
    std::vector<char> buf_;
    size_t size_ = 0;
    int err_ = 0;
};

// The failures kept to be said since the last call, one line of text each
// ("cannot read /proc/vmstat: Input/output error"), oldest first.
std::vector<std::string> kernel_failures_take();
// Keeps the failure of a kernel path to be said, unless one of that path was
// kept already in this run or the path is only absent (ENOENT, ENOTDIR).
void kernel_failure_keep(const char *path, const char *doing, int err);
// Forgets the failures kept and said (tests).
void kernel_failures_reset();

// Reads f from where it stands to its end into buf, the text ended by a 0.
// Returns false on a read error; *n is the length read either way. buf grows
// to the largest file seen and is then reused, so a steady run allocates
// nothing.
bool read_to_end(FILE *f, std::vector<char> &buf, size_t *n);

// Reads the whole of f from offset 0 with pread, leaving its position alone:
// one call less than a rewind and a read. A file that cannot be read at an
// offset (a pipe) is rewound and read to its end instead.
bool read_whole(FILE *f, std::vector<char> &buf, size_t *n);

// Walks text line by line as fgets does into a buffer of `size` bytes: a
// line longer than size - 1 bytes comes in pieces, each ended by a 0 and
// holding its newline when it has one.
class text_lines {
  public:
    explicit text_lines(std::string_view text)
        : at_(text.data()), end_(text.data() + text.size()) {}
    bool next(char *line, size_t size);

  private:
    const char *at_;
    const char *end_;
};
