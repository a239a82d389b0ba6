/*
 * Loads small kernel files whole and cuts them into lines that point into the file's own buffer.
 * proc_read does the work, and proc_read_pass skips it when the current pass has already read that
 * file. The partition table is kept apart from this cache: it has its own rows, which can grow,
 * and locate searches them by prefix.
 */
#include "kernel/proc_cache.h"

#include <cstring>
#include <memory>

#include "kernel/system.h"

proc_file proc[P_NUMBER];
int reread = 0;
char errorstr[70];
static char lpar_first_rows[50][80];
static std::unique_ptr<char[][80]> lpar_more_rows;
char (*lpar_buffer)[80] = lpar_first_rows;
int lpar_rows = 50;
int lpar_count = 0;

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

// Keeps the first 69 characters; strncpy adds no end to a longer text, so the last byte is set by
// hand.
void error(const char *err) {
    strncpy(errorstr, err, sizeof(errorstr) - 1);
    errorstr[sizeof(errorstr) - 1] = 0;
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

// `line` gets one entry more than the count returned: "a\nb\n" returns 2 and leaves a third, empty
// entry. That last entry is ended only by the 0 the caller has put at buf[n].
int split_lines(char *buf, size_t n, std::vector<char *> &line) {
    line.clear();
    line.push_back(buf);
    int lines = 0;
    for (size_t i = 0; i < n; i++) {
        if (buf[i] == '\t') {
            buf[i] = ' ';
        } else if (buf[i] == '\n') {
            buf[i] = 0;
            lines++;
            line.push_back(buf + i + 1);
        }
    }
    return lines;
}

size_t read_to_end(FILE *f, std::vector<char> &buf) {
    if (buf.size() < 4096) buf.resize(4096);
    size_t n = 0;
    for (;;) {
        // One byte is held back for the closing 0. A read that fills the room may have more behind
        // it, so the buffer doubles and reading goes on.
        size_t room = buf.size() - 1 - n;
        size_t got = fread(buf.data() + n, 1, room, f);
        n += got;
        if (got < room) break;
        buf.resize(buf.size() * 2);
    }
    buf[n] = 0;
    return n;
}

// Reads the whole file from its start.
static size_t read_whole(proc_file &pf) {
    rewind(pf.fp);
    size_t n = read_to_end(pf.fp, pf.buf);
    clearerr(pf.fp);
    return n;
}

void proc_read(int num) {
    proc_file &pf = proc[num];
    if (!pf.fp) {
        pf.fp = kfopen(pf.filename, "r");
        if (!pf.fp) {
            char msg[1024];
            snprintf(msg, sizeof(msg), "failed to open file %s", pf.filename);
            error(msg);
            return;
        }
        // Without a stdio buffer a read after rewind cannot be served from old contents; this must
        // precede the first read.
        setvbuf(pf.fp, nullptr, _IONBF, 0);
    }
    size_t n = read_whole(pf);
    // Must come before the split, which turns the new line breaks into string ends.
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

void lpar_buffer_grow() {
    int rows = lpar_rows * 2;
    std::unique_ptr<char[][80]> more(new char[rows][80]);
    memcpy(more.get(), lpar_buffer, sizeof(lpar_buffer[0]) * static_cast<size_t>(lpar_rows));
    // Frees the previous larger table, so the copy has to be done first; pointers from locate into
    // the old rows end here.
    lpar_more_rows = std::move(more);
    lpar_buffer = lpar_more_rows.get();
    lpar_rows = rows;
}

// Returns the first row that begins with s, so a short key also matches a longer one. A miss gives
// an empty text, never null.
const char *locate(const char *s) {
    size_t len = strlen(s);
    for (int i = 0; i < lpar_count; i++)
        if (strncmp(lpar_buffer[i], s, len) == 0) return lpar_buffer[i];
    return "";
}
