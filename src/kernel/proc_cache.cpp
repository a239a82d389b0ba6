#include "kernel/proc_cache.h"

#include <cerrno>
#include <cstring>

#include "kernel/kernel_file.h"
#include "kernel/system.h"

proc_file proc[P_NUMBER];
int reread = 0;

static const char *const proc_names[P_NUMBER] = {
    "/proc/cpuinfo", "/proc/stat",    "/proc/version",     "/proc/meminfo",
    "/proc/uptime",  "/proc/loadavg", "/proc/net/rpc/nfs", "/proc/net/rpc/nfsd",
};

void proc_init() {
    for (int i = 0; i < P_NUMBER; i++) {
        if (proc[i].fp) fclose(proc[i].fp);
        proc[i].fp = nullptr;
        proc[i].filename = proc_names[i];
    }
}

// Blanks are replaced in place, so the length stays the same: "v (a) (gcc) #2 x" becomes the lines
// "v (a)", "(gcc)" and "#2 x". The flag limits the first rule to one break, so a later ") (" in
// the compiler text stays.
void version_rewrite(char *b, size_t n) {
    auto at = [&](size_t i) { return i < n ? b[i] : 0; };
    bool flag = false;
    for (size_t i = 0; i < n; i++) {
        if (!flag && b[i] == ')' && at(i + 1) == ' ' && at(i + 2) == '(') {
            b[i + 1] = '\n';
            flag = true;
        }
        if (b[i] == ')' && at(i + 1) == ' ' && at(i + 2) == '#') b[i + 1] = '\n';
        if (b[i] == '#' && at(i + 2) == '1') b[i] = '\n';
    }
}

int split_lines(char *buf, size_t n, std::vector<char *> &line) {
    line.clear();
    line.push_back(buf);
    // memchr finds the few tabs and the line ends faster than a test of
    // every byte.
    char *end = buf + n;
    for (char *t = buf; (t = static_cast<char *>(memchr(t, '\t', static_cast<size_t>(end - t))));)
        *t++ = ' ';
    int lines = 0;
    for (char *s = buf; (s = static_cast<char *>(memchr(s, '\n', static_cast<size_t>(end - s))));) {
        *s++ = 0;
        lines++;
        line.push_back(s);
    }
    return lines;
}

// Reads the whole file from its start.
static size_t read_file(proc_file &pf) {
    size_t n = 0;
    errno = 0;
    if (!read_whole(pf.fp, pf.buf, &n))
        kernel_failure_keep(pf.filename, "read", errno ? errno : EIO);
    clearerr(pf.fp);
    return n;
}

void proc_read(int num) {
    proc_file &pf = proc[num];
    if (!pf.fp) {
        pf.fp = kfopen(pf.filename, "r");
        if (!pf.fp) {
            // The lines of the last good reading stay for the caller.
            kernel_failure_keep(pf.filename, "open", errno);
            return;
        }
        setvbuf(pf.fp, nullptr, _IONBF, 0);
    }
    size_t n = read_file(pf);
    if (num == P_VERSION && n > 0) version_rewrite(pf.buf.data(), n);
    pf.lines = split_lines(pf.buf.data(), n, pf.line);
    if (reread) {
        fclose(pf.fp);
        pf.fp = nullptr;
    }
}

static unsigned pass_number = 0;

void proc_pass_start() {
    // 0 is reserved for "no pass started", so the counter steps over it when it wraps.
    if (++pass_number == 0) pass_number = 1;
}

bool proc_read_pass(int num) {
    if (pass_number != 0 && proc[num].pass == pass_number) return false;
    proc_read(num);
    // Marked even when the open failed, so the file is not tried again until the next pass.
    proc[num].pass = pass_number;
    return true;
}

// Works in place, treats a colon as a blank, joins runs of blanks and drops leading ones, but
// keeps one at the end: "  cpu : 5 " becomes "cpu 5 ".
void strip_spaces(char *s) {
    char *out = s;
    bool blank_pending = false;
    bool started = false;
    for (char *in = s; *in; in++) {
        char c = *in == ':' ? ' ' : *in;
        if (c == ' ') {
            blank_pending = started;
            continue;
        }
        if (blank_pending) *out++ = ' ';
        blank_pending = false;
        started = true;
        *out++ = c;
    }
    if (blank_pending) *out++ = ' ';
    *out = 0;
}
