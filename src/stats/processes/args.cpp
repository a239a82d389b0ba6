#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "core/snapshot.h"
#include "kernel/names.h"
#include "kernel/system.h"
#include "record/line.h"
#include "stats/processes/processes.h"

arg_entry arglist[8192];
// The UARG header comes just before the first UARG line.
static first_use uarg_header;
// The argument view asked for a snapshot of the command lines.
static bool args_wanted;

void args_request() { args_wanted = true; }

bool args_requested() {
    bool now = args_wanted;
    args_wanted = false;
    return now;
}

// The environment's locale when it is a UTF-8 one, as ps takes it (every
// category from the environment, or the C locale when one of them fails).
static locale_t charset;
static bool charset_known;

locale_t args_charset() {
    if (charset_known) return charset;
    charset_known = true;
    charset = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (charset && strcasecmp(nl_langinfo_l(CODESET, charset), "UTF-8") != 0) {
        freelocale(charset);
        charset = static_cast<locale_t>(nullptr);
    }
    return charset;
}

void args_reset() {
    for (arg_entry &a : arglist) {
        free(a.args);
        a = arg_entry{0, nullptr};
    }
    uarg_header.reset();
    args_wanted = false;
    if (charset) freelocale(charset);
    charset = static_cast<locale_t>(nullptr);
    charset_known = false;
}

void args_trim(char *line) {
    size_t len = strlen(line);
    if (len > 0 && line[len - 1] == '\n') line[--len] = 0;
    if (len > 0 && line[len - 1] == ' ') line[len - 1] = 0;
}

// ps outside a UTF-8 locale, and past the first byte that starts no UTF-8
// sequence in one: control bytes as '.', bytes of 0x80 and above as '?'.
static char byte_shown(unsigned char c) {
    if (c >= 0x80) return '?';
    if (c < 0x20 || c == 0x7f) return '.';
    return static_cast<char>(c);
}

// The length of the UTF-8 sequence a byte starts, -1 when it starts none.
static int sequence_length(unsigned char c) {
    if (c < 0x80) return 1;
    if (c < 0xc2) return -1;
    if (c < 0xe0) return 2;
    if (c < 0xf0) return 3;
    return c < 0xf5 ? 4 : -1;
}

// In a UTF-8 locale ps checks the text twice: by lead bytes (control bytes
// become '?', and from a byte that starts no sequence, or one running past
// the end, the rest goes by bytes), then character by character, where a
// broken sequence gives a '?' a byte and an unprintable character one '?'.
static void shown_utf8(std::string &out, std::string &t, locale_t utf8) {
    size_t n = t.size(), i = 0;
    while (i < n) {
        auto c = static_cast<unsigned char>(t[i]);
        int len = sequence_length(c);
        if (len < 0 || i + len > n) break;
        if (c < 0x20 || c == 0x7f) t[i] = '?';
        i += len;
    }
    for (; i < n; i++) t[i] = byte_shown(static_cast<unsigned char>(t[i]));
    locale_t old = uselocale(utf8);
    mbstate_t state{};
    const char *s = t.data(), *end = s + n;
    while (s < end) {
        wchar_t wc;
        size_t len = mbrtowc(&wc, s, end - s, &state);
        if (len == static_cast<size_t>(-1) || len == static_cast<size_t>(-2)) {
            out += '?';
            s++;
            state = mbstate_t{};
        } else if (len <= 1) {
            out += isprint(static_cast<unsigned char>(*s)) ? *s : '?';
            s++;
        } else {
            if (iswprint(static_cast<wint_t>(wc)))
                out.append(s, len);
            else
                out += '?';
            s += len;
        }
    }
    uselocale(old);
}

static void shown(std::string &out, const char *s, size_t n, locale_t utf8) {
    if (!utf8) {
        for (size_t i = 0; i < n; i++) out += byte_shown(static_cast<unsigned char>(s[i]));
        return;
    }
    static std::string work;
    work.assign(s, n);
    shown_utf8(out, work, utf8);
}

bool args_shown(std::string &out, char *cmdline, size_t n, const char *stat, locale_t utf8) {
    out.clear();
    if (n == 0) {
        // A kernel thread or an ended process has no command line: ps shows
        // its name from stat in brackets.
        const char *open = stat ? strchr(stat, '(') : nullptr;
        const char *close = stat ? strrchr(stat, ')') : nullptr;
        if (!open || !close || close < open) return false;
        out += '[';
        shown(out, open + 1, close - open - 1, utf8);
        out += ']';
        if (close[1] == ' ' && close[2] == 'Z') out += " <defunct>";
        return true;
    }
    while (n > 0 && cmdline[n - 1] == 0) n--;
    if (n == 0) {
        out += '?'; // arguments that are all empty
        return true;
    }
    for (size_t i = 0; i < n; i++)
        if (cmdline[i] == 0 || cmdline[i] == '\n') cmdline[i] = ' ';
    shown(out, cmdline, n, utf8);
    return true;
}

// Reads a whole file of /proc/<pid> into buf; false when it cannot be read
// (the process has ended).
static bool read_pid_file(int pid, const char *name, std::vector<char> &buf, size_t &n) {
    char rel[64], path[4096];
    snprintf(rel, sizeof(rel), "/proc/%d/%s", pid, name);
    if (!kpath_buf(path, sizeof(path), rel)) return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (buf.size() < 4096) buf.resize(4096);
    n = 0;
    for (;;) {
        if (n + 1 >= buf.size()) buf.resize(buf.size() * 2);
        ssize_t got = read(fd, buf.data() + n, buf.size() - n - 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return false;
        }
        if (got == 0) break;
        n += static_cast<size_t>(got);
    }
    close(fd);
    buf[n] = 0;
    return true;
}

bool args_read(int pid, std::string &text, locale_t utf8) {
    static std::vector<char> cmdline, stat;
    size_t n = 0, stat_n = 0;
    if (!read_pid_file(pid, "cmdline", cmdline, n)) return false;
    if (n == 0 && !read_pid_file(pid, "stat", stat, stat_n)) return false;
    if (!args_shown(text, cmdline.data(), n, n == 0 ? stat.data() : nullptr, utf8)) return false;
    // ps's line was read into 4096 bytes: the text is cut at 4095, then one
    // trailing blank goes.
    if (text.size() > 4095) text.resize(4095);
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return true;
}

void args_release() {
    for (arg_entry &a : arglist) {
        if (a.pid == -1) break;
        if (a.pid == 0) continue;
        a.pid = -1;
        free(a.args);
        a.args = nullptr;
    }
}

void args_load() {
    args_release();
    DIR *d = opendir(kpath("/proc").c_str());
    if (!d) {
        open_failed_once("/proc", errno);
        return;
    }
    std::string text;
    int i = 0;
    // Processes in the order of the directory, as ps lists them.
    while (i < 8192) {
        const dirent *e = readdir(d);
        if (!e) break;
        if (!isnumbers(e->d_name)) continue;
        int pid = atoi(e->d_name);
        if (!args_read(pid, text, args_charset())) continue; // ended meanwhile
        arglist[i].pid = pid;
        free(arglist[i].args);
        arglist[i].args = strdup(text.c_str());
        i++;
    }
    closedir(d);
}

const char *args_lookup(int pid, const char *comm) {
    for (const arg_entry &a : arglist) {
        if (a.pid == -1) break;
        if (a.pid == pid) return a.args ? a.args : comm;
    }
    return comm;
}

// The slot for a process not recorded yet: the first unused entry, or the
// last one when the others are all taken. Null when it was recorded before.
static arg_entry *args_slot(int pid) {
    for (int i = 0; i < 8191; i++) {
        if (arglist[i].pid == pid) return nullptr;
        if (arglist[i].pid == 0) return &arglist[i];
    }
    return &arglist[8191];
}

bool args_fetch(int pid, std::string &text) {
    if (pid == 0) return false;
    arg_entry *slot = args_slot(pid);
    if (!slot) return false;
    if (!args_read(pid, text, args_charset())) return false; // the process has ended
    slot->pid = pid;
    // Commas of the command line add fields, as the format has it; a line end
    // or a control byte must not.
    clean_in_place(text.data(), name_use::command);
    return true;
}

void args_record(int pid, const char *comm, const std::string &text) {
    if (uarg_header.due()) header_line("UARG,+Time,PID,ProgName,FullCommand");
    record_line line("UARG", nullptr, line_csv_always);
    line.add("%07d", pid);
    line.name(comm);
    line.add("%s", text.c_str());
}
