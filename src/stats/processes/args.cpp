#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/snapshot.h"
#include "kernel/names.h"
#include "kernel/system.h"
#include "record/record.h"
#include "stats/processes/processes.h"

arg_entry arglist[8192];
static int arg_first_time = 1;

void args_reset() {
    for (arg_entry &a : arglist) {
        free(a.args);
        a = arg_entry{0, nullptr};
    }
    arg_first_time = 1;
}

void args_trim(char *line) {
    size_t len = strlen(line);
    if (len > 0 && line[len - 1] == '\n') line[--len] = 0;
    if (len > 0 && line[len - 1] == ' ') line[len - 1] = 0;
}

// A line longer than the buffer is cut there; its rest is not taken for a
// line of its own (it would give another process's command line).
static char *read_line(char *buf, int size, FILE *f) {
    if (!fgets(buf, size, f)) return nullptr;
    size_t len = strlen(buf);
    if (len > 0 && buf[len - 1] != '\n')
        for (int c = getc(f); c != EOF && c != '\n';)
            c = getc(f);
    return buf;
}

// The command line follows the process id and the one blank after it.
static const char *after_pid(const char *line) {
    while (*line == ' ')
        line++;
    while (*line >= '0' && *line <= '9')
        line++;
    return *line == ' ' ? line + 1 : line;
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

void args_load_from(FILE *f) {
    char line[4096];
    if (!read_line(line, sizeof(line), f)) return; // the heading
    for (arg_entry &a : arglist) {
        if (!read_line(line, sizeof(line), f)) break;
        args_trim(line);
        a.pid = atoi(line);
        free(a.args);
        a.args = strdup(after_pid(line));
    }
}

void args_load() {
    args_release();
    FILE *f = popen("ps -eo pid,args 2>/dev/null", "re");
    if (!f) {
        open_failed_once("the command ps", errno);
        return;
    }
    args_load_from(f);
    pclose(f);
}

const char *args_lookup(int pid, const char *progname) {
    for (const arg_entry &a : arglist) {
        if (a.pid == -1) break;
        if (a.pid == pid) return a.args ? a.args : progname;
    }
    return progname;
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

void args_output(int pid, int loop, const char *progname) {
    if (pid == 0) return;
    arg_entry *slot = args_slot(pid);
    if (!slot) return;
    char cmd[64], line[4096];
    snprintf(cmd, sizeof(cmd), "ps -p %d -o args 2>/dev/null", pid);
    FILE *f = popen(cmd, "re");
    if (!f) {
        open_failed_once("the command ps", errno);
        return;
    }
    if (read_line(line, sizeof(line), f) && read_line(line, sizeof(line), f)) {
        args_trim(line);
        slot->pid = pid;
        if (arg_first_time) {
            fprintf(fp, "UARG,+Time,PID,ProgName,FullCommand\n");
            arg_first_time = 0;
        }
        // Commas of the command line add fields, as the format has it; a line
        // end or a control byte must not.
        clean_in_place(line, name_use::command);
        fprintf(fp, "UARG,%s,%07d,%s,%s\n", timestamp(loop, timer), pid, clean_name<64>(progname).s,
                line);
    }
    pclose(f);
}
