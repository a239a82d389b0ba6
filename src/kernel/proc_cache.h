// The cache of eight small kernel files. A read loads a whole file in one go
// and splits it into lines in place; files stay open and are rewound between
// reads unless `reread` asks for them to be reopened every time.
#pragma once
#include <cstdio>
#include <vector>

struct proc_file {
    FILE *fp = nullptr;        // null while the file is not open
    const char *filename = ""; // path of the file, fixed at start-up
    std::vector<char> buf;     // contents of the last read, split in place
    std::vector<char *> line;  // line[k] starts after the k-th newline
    int lines = 0;             // newlines found in the last read
    unsigned pass = 0;         // the pass of the last proc_read_pass

    // Line i of the last read, or an empty text for a line the file did not
    // have (also when the file was never read at all).
    const char *at(int i) const {
        return i >= 0 && i < static_cast<int>(line.size()) ? line[i] : "";
    }
};

enum { P_CPUINFO, P_STAT, P_VERSION, P_MEMINFO, P_UPTIME, P_LOADAVG, P_NFS, P_NFSD, P_NUMBER };

extern proc_file proc[P_NUMBER];
extern int reread;

void proc_init();
void proc_read(int num);
// The sampling loop starts a pass: the sections of one pass share one
// reading of each cached file.
void proc_pass_start();
// Reads the file unless this pass read it already; true when it read now.
// Outside the sampling loop (no pass started) every call reads.
bool proc_read_pass(int num);

// Splits n bytes of buf into lines: tabs become blanks, newlines string ends.
// Fills `line` and returns the number of newlines.
int split_lines(char *buf, size_t n, std::vector<char *> &line);
// Breaks the one-line kernel version text into kernel, compiler and build lines.
void version_rewrite(char *buf, size_t n);

void strip_spaces(char *s);
