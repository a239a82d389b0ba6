#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "control/settings.h"
#include "control/snapshot.h"
#include "kernel/proc_cache.h"
#include "kernel/system.h"
#include "stats/processes/processes.h"

int isnumbers(const char *s) {
    for (; *s; s++)
        if (*s < '0' || *s > '9') return 0;
    return 1;
}

// The kernel ends the name at the last ") " of the line: a name may hold
// ") " itself, and must not move the fields that follow it.
static const char *after_name(const char *text) {
    const char *end = nullptr;
    for (const char *s = strstr(text, ") "); s; s = strstr(s + 1, ") "))
        end = s;
    return end ? end + 2 : nullptr;
}

static int stat_fields(const char *s, procsinfo &pi) {
    return sscanf(
        s,
        "%c %d %d %d %d %d %lu %lu %lu %lu %lu %lu %lu %ld %ld %ld %ld %ld %ld %lu %lu %ld "
        "%lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %d %d",
        &pi.pi_state, &pi.pi_ppid, &pi.pi_pgrp, &pi.pi_session, &pi.pi_tty_nr, &pi.pi_tty_pgrp,
        &pi.pi_flags, &pi.pi_minflt, &pi.pi_cmin_flt, &pi.pi_majflt, &pi.pi_cmaj_flt, &pi.pi_utime,
        &pi.pi_stime, &pi.pi_cutime, &pi.pi_cstime, &pi.pi_pri, &pi.pi_nice, &pi.junk,
        &pi.pi_it_real_value, &pi.pi_start_time, &pi.pi_vsize, &pi.pi_rss, &pi.pi_rlim_cur,
        &pi.pi_start_code, &pi.pi_end_code, &pi.pi_start_stack, &pi.pi_esp, &pi.pi_eip,
        &pi.pi_pending_signal, &pi.pi_blocked_sig, &pi.pi_sigign, &pi.pi_sigcatch, &pi.pi_wchan,
        &pi.pi_nswap, &pi.pi_cnswap, &pi.pi_exit_signal, &pi.pi_cpu);
}

stat_result stat_parse(const char *text, procsinfo &pi) {
    // The name is the first blank-free word, cut to the record's size.
    int n = sscanf(text, "%d (%63s", &pi.pi_pid, pi.pi_comm);
    if (n != 2) return {STAT_NO_NAME, n};
    size_t len = strlen(pi.pi_comm);
    if (len > 0 && pi.pi_comm[len - 1] == ')') pi.pi_comm[len - 1] = 0;
    const char *fields = after_name(text);
    if (!fields) return {STAT_NO_END, 0};
    n = stat_fields(fields, pi);
    if (n != 37) return {STAT_FIELDS, n};
    return {STAT_OK, 37};
}

int statm_parse(const char *text, procsinfo &pi) {
    return sscanf(text, "%lu %lu %lu %lu %lu %lu %lu", &pi.statm_size, &pi.statm_resident,
                  &pi.statm_share, &pi.statm_trs, &pi.statm_drs, &pi.statm_lrs, &pi.statm_dt);
}

int io_parse(const char *text, unsigned long long &read, unsigned long long &write) {
    const char *r = strstr(text, "\nread_bytes: ");
    const char *w = strstr(text, "\nwrite_bytes: ");
    if (!r || !w) return 0;
    return sscanf(r, "\nread_bytes: %llu", &read) == 1 &&
           sscanf(w, "\nwrite_bytes: %llu", &write) == 1;
}

// Reads up to `max` bytes of /proc/<pid>/<name> into buf, terminated. The
// path formed is left in `path` (without the data root) for the message.
static int read_pid_file(int pid, const char *name, char *buf, size_t max, char (&path)[64]) {
    snprintf(path, sizeof(path), "/proc/%d/%s", pid, name);
    char full[4096];
    if (!kpath_buf(full, sizeof(full), path)) return -1;
    int fd = open(full, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t n = read(fd, buf, max);
    close(fd);
    if (n < 0) n = 0;
    buf[n] = 0;
    return static_cast<int>(n);
}

static void open_failed(const char *path) {
    char text[128];
    snprintf(text, sizeof(text), "failed to open file %s", path);
    error(text);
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
    if (read_pid_file(pid, "stat", buf, 1023, path) < 0) {
        open_failed(path);
        return 0;
    }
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
    if (read_pid_file(pid, "statm", buf, 4095, path) < 0) {
        open_failed(path);
        return 0;
    }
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
        printf("opendir(/proc) failed");
        return 0;
    }
    int count = 0;
    while (struct dirent *e = readdir(d)) {
        if (e->d_type != DT_DIR || !isnumbers(e->d_name)) continue;
        if (!details) {
            count++;
            continue;
        }
        int got = read_one(static_cast<int>(strtol(e->d_name, nullptr, 10)), count);
        if (got < 0) break;
        count += got;
    }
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

int top_read() {
    int n = getprocs(0);
    if (n > p->nprocs) procs_grow(p, n);
    n = getprocs(1);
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
