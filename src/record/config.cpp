#include "record/config.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/system.h"
#include "record/record.h"

const char *easy[5] = {"not found", "", "", "", ""};
const char *lsb_release[5] = {"not found", "", "", "", ""};
// easy and lsb_release point into these strings, so a pointer taken from either table is good only
// until find_release() runs again.
static std::string easy_text[4];
static std::string lsb_text[4];

static int lineno = 0;

// Up to four reads of at most 69 characters, each losing its last character
// (the newline of a whole line).
static void release_lines(const std::string &cmd, const char *table[5], std::string text[4]) {
    table[0] = "not found";
    for (int i = 1; i < 5; i++) table[i] = "";
    FILE *pop = popen(cmd.c_str(), "re");
    if (!pop) return;
    // fgets leaves room for the null, so a line of 100 characters fills two entries: the first 69
    // characters, then the remaining 31 and the newline, each cut by one.
    char buf[70];
    for (int i = 0; i < 4 && fgets(buf, sizeof(buf), pop); i++) {
        size_t len = strlen(buf);
        if (len > 0) buf[len - 1] = 0;
        text[i] = buf;
        table[i] = text[i].c_str();
    }
    pclose(pop);
}

void find_release() {
    // "--": a data root starting with "-" is a path, not options of cat.
    release_lines("cat -- " + kroot_for_shell() + "/etc/*ease 2>/dev/null", easy, easy_text);
    release_lines("/usr/bin/lsb_release -idrc 2>/dev/null", lsb_release, lsb_text);
}

// A leading character that a spreadsheet would take for a formula or a sign.
static char bbbp_first(char c) {
    switch (c) {
    case '+': return 'p';
    case '*': return 'm';
    case '-': return 'n';
    case '/': return 'd';
    case '=': return 'e';
    default: return c;
    }
}

void linux_bbbp(const char *name, const char *cmd, const char *err) {
    FILE *pop = popen(cmd, "re");
    if (!pop) {
        open_failed_once("the commands of the configuration capture", errno);
        fprintf(fp, "BBBP,%03d,%s failed to run %s\n", lineno++, cmd, err);
        return;
    }
    fprintf(fp, "BBBP,%03d,%s\n", lineno++, name);
    char buf[4096];
    for (int i = 0; i < 2048 && fgets(buf, sizeof(buf), pop); i++) {
        size_t len = strlen(buf);
        if (len > 0 && buf[len - 1] == '\n') buf[len - 1] = 0;
        buf[0] = bbbp_first(buf[0]);
        fprintf(fp, "BBBP,%03d,%s,\"%s\"\n", lineno++, name, buf);
    }
    pclose(pop);
}

void config_capture() {
    // A capture names a file to copy (read below the data root) or a command.
    struct capture {
        const char *name;
        const char *file;
        const char *command;
    };
    static const capture captures[17] = {
        {"/etc/release", "/etc/*ease", nullptr},
        {"lsb_release", nullptr, "/usr/bin/lsb_release -a 2>/dev/null"},
        {"fdisk-l", nullptr, "/sbin/fdisk -l 2>/dev/null"},
        {"/proc/cpuinfo", "/proc/cpuinfo", nullptr},
        {"/proc/meminfo", "/proc/meminfo", nullptr},
        {"/proc/stat", "/proc/stat", nullptr},
        {"/proc/version", "/proc/version", nullptr},
        {"/proc/net/dev", "/proc/net/dev", nullptr},
        {"/proc/diskinfo", "/proc/diskinfo", nullptr},
        {"/proc/diskstat", "/proc/diskstat", nullptr},
        {"/proc/partitions", "/proc/partitions", nullptr},
        {"/proc/1/stat", "/proc/1/stat", nullptr},
        {"/proc/1/statm", "/proc/1/statm", nullptr},
        {"/proc/ppc64/lparcfg", "/proc/ppc64/lparcfg", nullptr},
        {"/proc/net/rpc/nfs", "/proc/net/rpc/nfs", nullptr},
        {"/proc/net/rpc/nfsd", "/proc/net/rpc/nfsd", nullptr},
        {"ifconfig", nullptr, "/sbin/ifconfig 2>/dev/null"},
    };
    const std::string root = kroot_for_shell();
    for (const capture &c : captures) {
        std::string cmd = c.file ? "/bin/cat -- " + root + c.file + " 2>/dev/null" : c.command;
        linux_bbbp(c.name, cmd.c_str(), "needs root permission or file not present");
    }
}

void linux_bbbp_reset() { lineno = 0; }
