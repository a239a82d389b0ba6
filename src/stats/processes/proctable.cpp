#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "control/settings.h"
#include "control/snapshot.h"
#include "kernel/field_scan.h"
#include "kernel/proc_cache.h"
#include "kernel/system.h"
#include "stats/processes/processes.h"

// The number a process directory's name of digits stands for, or -1 for any
// other name.
static int pid_of_name(const char *s) {
    if (!*s) return -1;
    long v = 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9' || v > 99999999) return -1;
        v = v * 10 + (*s - '0');
    }
    return static_cast<int>(v);
}

int isnumbers(const char *s) {
    for (; *s; s++)
        if (*s < '0' || *s > '9') return 0;
    return 1;
}

// The kernel ends the name at the last ") " of the line: a name may hold
// ") " itself, and must not move the fields that follow it.
static const char *after_name(const char *text) {
    const char *end = nullptr;
    for (const char *s = strchr(text, ')'); s; s = strchr(s + 1, ')'))
        if (s[1] == ' ') end = s;
    return end ? end + 2 : nullptr;
}

static int stat_fields(const char *s, procsinfo &pi) {
    field_scan f(s);
    f.c(pi.pi_state);
    for (int *v : {&pi.pi_ppid, &pi.pi_pgrp, &pi.pi_session, &pi.pi_tty_nr, &pi.pi_tty_pgrp})
        f.d(*v);
    f.lu(pi.pi_flags);
    for (unsigned long long *v : {&pi.pi_minflt, &pi.pi_cmin_flt, &pi.pi_majflt, &pi.pi_cmaj_flt,
                                  &pi.pi_utime, &pi.pi_stime})
        f.llu(*v);
    f.lld(pi.pi_cutime);
    f.lld(pi.pi_cstime);
    for (long *v : {&pi.pi_pri, &pi.pi_nice, &pi.junk, &pi.pi_it_real_value})
        f.ld(*v);
    f.llu(pi.pi_start_time);
    f.llu(pi.pi_vsize);
    f.lld(pi.pi_rss);
    for (unsigned long *v :
         {&pi.pi_rlim_cur, &pi.pi_start_code, &pi.pi_end_code, &pi.pi_start_stack, &pi.pi_esp,
          &pi.pi_eip, &pi.pi_pending_signal, &pi.pi_blocked_sig, &pi.pi_sigign, &pi.pi_sigcatch,
          &pi.pi_wchan, &pi.pi_nswap, &pi.pi_cnswap})
        f.lu(*v);
    f.d(pi.pi_exit_signal);
    f.d(pi.pi_cpu);
    return f.result();
}

stat_result stat_parse(const char *text, procsinfo &pi) {
    // "%d (%63s": the name is the first blank-free word, cut to the record's size.
    field_scan f(text);
    bool named = f.d(pi.pi_pid) && f.literal('(') && f.word(pi.pi_comm, 63);
    if (!named) return {STAT_NO_NAME, f.result()};
    size_t len = strlen(pi.pi_comm);
    if (len > 0 && pi.pi_comm[len - 1] == ')') pi.pi_comm[len - 1] = 0;
    const char *fields = after_name(text);
    if (!fields) return {STAT_NO_END, 0};
    int n = stat_fields(fields, pi);
    if (n != 37) return {STAT_FIELDS, n};
    return {STAT_OK, 37};
}

int statm_parse(const char *text, procsinfo &pi) {
    field_scan f(text);
    for (unsigned long long *v : {&pi.statm_size, &pi.statm_resident, &pi.statm_share,
                                  &pi.statm_trs, &pi.statm_drs, &pi.statm_lrs, &pi.statm_dt})
        f.llu(*v);
    return f.result();
}

int io_parse(const char *text, unsigned long long &read, unsigned long long &write) {
    const char *r = strstr(text, "\nread_bytes: ");
    const char *w = strstr(text, "\nwrite_bytes: ");
    if (!r || !w) return 0;
    return sscanf(r, "\nread_bytes: %llu", &read) == 1 &&
           sscanf(w, "\nwrite_bytes: %llu", &write) == 1;
}

// The process directory being scanned: during a scan the files of its
// processes are opened from it, without forming the data root's path anew for
// each file.
static int scan_dir_fd = -1;

// "<pid>/<name>" into rel, which has room for any pid and the names used here.
static void pid_relative(char (&rel)[48], int pid, const char *name) {
    if (pid < 0) {
        snprintf(rel, sizeof(rel), "%d/%.20s", pid, name);
        return;
    }
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + pid % 10);
        pid /= 10;
    } while (pid > 0);
    char *s = rel;
    while (n > 0)
        *s++ = digits[--n];
    *s++ = '/';
    size_t len = strnlen(name, sizeof(rel) - static_cast<size_t>(s - rel) - 1);
    memcpy(s, name, len);
    s[len] = 0;
}

static int open_pid_file(int pid, const char *name) {
    if (scan_dir_fd >= 0) {
        char rel[48];
        pid_relative(rel, pid, name);
        return openat(scan_dir_fd, rel, O_RDONLY | O_CLOEXEC);
    }
    char path[64], full[4096];
    snprintf(path, sizeof(path), "/proc/%d/%s", pid, name);
    if (!kpath_buf(full, sizeof(full), path)) return -1;
    return open(full, O_RDONLY | O_CLOEXEC);
}

// Reads up to `max` bytes of /proc/<pid>/<name> into buf, terminated. When
// the file cannot be read, its path (without the data root) is left in
// `path` for the message.
static int read_pid_file(int pid, const char *name, char *buf, size_t max, char (&path)[64]) {
    int fd = open_pid_file(pid, name);
    if (fd < 0) {
        // A process that ended, or a file closed to this user, is usual; no
        // descriptor or memory left is not, and hides every process.
        if (errno == EMFILE || errno == ENFILE || errno == ENOMEM)
            open_failed_once("the files of /proc/<pid>", errno);
        snprintf(path, sizeof(path), "/proc/%d/%s", pid, name);
        return -1;
    }
    ssize_t n = read(fd, buf, max);
    close(fd);
    if (n < 0) n = 0;
    buf[n] = 0;
    return static_cast<int>(n);
}

// The io file may be closed to this user: such a process counts as no I/O.
static void read_io(int pid, procsinfo &pi) {
    char buf[1024], path[64];
    pi.io_ok = read_pid_file(pid, "io", buf, sizeof(buf) - 1, path) >= 0 &&
               io_parse(buf, pi.io_read_bytes, pi.io_write_bytes);
}

int proc_procsinfo(int pid, int index) {
    if (index < 0 || index >= p->nprocs) return 0;
    procsinfo &pi = p->procs[index];
    char buf[4096], path[64];
    if (read_pid_file(pid, "stat", buf, 1023, path) < 0) return 0;
    stat_result r = stat_parse(buf, pi);
    if (r.fault == STAT_NO_NAME) {
        fprintf(stderr, "procsinfo sscanf returned = %d line=%s\n", r.scanned, buf);
        return 0;
    }
    if (r.fault == STAT_NO_END) return 0;
    if (r.fault == STAT_FIELDS) {
        fprintf(stderr, "procsinfo2 sscanf wanted 37 returned = %d pid=%d line=%s\n", r.scanned,
                pid, buf);
        return 0;
    }
    if (read_pid_file(pid, "statm", buf, 4095, path) < 0) return 0;
    int n = statm_parse(buf, pi);
    if (n != 7) {
        fprintf(stderr, "sscanf wanted 7 returned = %d line=%s\n", n, buf);
        return 0;
    }
    if (show_topmode == 5) read_io(pid, pi);
    return 1;
}

int procs_grow(data *d, int n) {
    if (n <= d->nprocs) return 1;
    size_t room = static_cast<size_t>(n) + 129;
    void *mem = realloc(d->procs, room * sizeof(procsinfo));
    if (!mem) return 0;
    d->procs = static_cast<procsinfo *>(mem);
    size_t old = d->nprocs < 0 ? 0 : static_cast<size_t>(d->nprocs);
    memset(d->procs + old, 0, (room - old) * sizeof(procsinfo));
    d->nprocs = n + 128;
    return 1;
}

// A process that appeared since the count still gets a record; when no
// memory is left for it the scan ends with the processes it holds.
static int read_one(int pid, int count) {
    if (count >= p->nprocs && !procs_grow(p, count + 1)) return -1;
    return proc_procsinfo(pid, count);
}

int getprocs(int details) {
    char path[4096];
    DIR *d = kpath_buf(path, sizeof(path), "/proc") ? opendir(path) : nullptr;
    if (!d) {
        open_failed_once("/proc", errno, true);
        return 0;
    }
    scan_dir_fd = details ? dirfd(d) : -1;
    int count = 0;
    while (struct dirent *e = readdir(d)) {
        if (e->d_type != DT_DIR) continue;
        int pid = pid_of_name(e->d_name);
        if (pid < 0) {
            if (!isnumbers(e->d_name)) continue;
            pid = static_cast<int>(strtol(e->d_name, nullptr, 10));
        }
        if (!details) {
            count++;
            continue;
        }
        int got = read_one(pid, count);
        if (got < 0) break;
        count += got;
    }
    scan_dir_fd = -1;
    closedir(d);
    return count;
}

static int topper_grow(int n) {
    void *mem = realloc(topper_table, (static_cast<size_t>(n) + 1) * sizeof(topper));
    if (!mem) return 0;
    topper_table = static_cast<topper *>(mem);
    size_t old = static_cast<size_t>(topper_size < 0 ? 0 : topper_size);
    memset(topper_table + old, 0, (static_cast<size_t>(n) + 1 - old) * sizeof(topper));
    topper_size = n;
    return 1;
}

// One scan: the table grows while it is read when more processes turn up.
int top_read() {
    int n = getprocs(1);
    // Without room to rank them all, the ranking keeps to the room it has.
    if (n > topper_size) topper_grow(n);
    return n;
}

const char *get_state(char n) {
    static char duff[64];
    switch (n) {
    case 'D':
        return "DiskSleep";
    case 'R':
        return "Running  ";
    case 'S':
        return "Sleeping ";
    case 'T':
        return "Traced   ";
    case 'W':
        return "Paging   ";
    case 'Z':
        return "Zombie   ";
    default:
        snprintf(duff, sizeof(duff), "%d", n);
        return duff;
    }
}
