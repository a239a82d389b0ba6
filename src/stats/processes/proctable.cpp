#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "core/settings.h"
#include "core/snapshot.h"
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
    for (long *v : {&pi.pi_pri, &pi.pi_nice, &pi.junk, &pi.pi_it_real_value}) f.ld(*v);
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
    while (n > 0) *s++ = digits[--n];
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

// --- the files of each process, kept open between passes ---
// A process's stat and statm (and io in the I/O mode) stay open and are read
// again from offset 0: the kernel writes the text anew for every read, and
// opening and closing (a path walk, a dentry and an inode each) cost more
// than the read. A held file of a process that has ended fails with ESRCH,
// also once its pid is taken by another process, so a held file never shows
// another process.
enum { F_STAT, F_STATM, F_IO, F_KINDS };

struct pid_files {
    int pid;
    int fd[F_KINDS];
    unsigned long long start_time; // of the process the files belong to
    unsigned long long ticks;      // user and system ticks at the last reading
    unsigned long long busy;       // ticks used between the last two readings
    bool seen;                     // start_time and ticks hold a reading
    bool keep;                     // may hold its files when not all fit
    bool taken;                    // found again by this pass's scan
};

static std::vector<pid_files> held;    // the last pass's processes, by pid
static std::vector<pid_files> scanned; // this pass's, in the order found
static std::vector<int> rank_order;    // for choosing who keeps files
static int fds_held = 0;
static int fd_budget = -1;        // descriptors the process files may take; -1: not set
static bool budget_fixed = false; // set by proc_files_limit, not from the limits
static int fds_other = -1;        // descriptors open besides the process files at start
static bool squeezed = false;     // not every process's files fit the budget
static std::string held_root;     // the data root the files were opened below
static bool held_rooted = false;
static bool held_on_proc = true; // the tree is the kernel's, not files on a disk

// Descriptors left for everything else zolt opens: up to 128 mount points,
// the kernel files, the recording, the pipes of child commands.
static const int fd_reserve = 192;

static void files_close(pid_files &e) {
    for (int &fd : e.fd)
        if (fd >= 0) {
            close(fd);
            fd = -1;
            fds_held--;
        }
}

// The held files of the last pass's processes not yet found in this pass,
// and of this pass's.
static void files_close_all() {
    for (pid_files &e : held)
        if (!e.taken) files_close(e);
    for (pid_files &e : scanned) files_close(e);
}

// zolt's own descriptors, from its own /proc/self/fd (never the data root's).
static int open_descriptors() {
    DIR *d = opendir("/proc/self/fd");
    if (!d) return 64;
    int n = -1; // the directory's own descriptor
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.') n++;
    closedir(d);
    return n < 0 ? 0 : n;
}

// The basic panel shows only figures of stat: statm is neither read nor held.
static bool stat_alone() { return cfg.cursed && cfg.show_topmode == top_basic; }

static int files_per_process() {
    if (stat_alone()) return 1;
    return cfg.show_topmode == top_io ? 3 : 2;
}

// The budget for `processes` processes: the soft limit is raised to the hard
// one when they do not fit under it.
static void files_budget(int processes) {
    if (budget_fixed) return;
    if (fds_other < 0) fds_other = open_descriptors() - fds_held;
    long want = static_cast<long>(processes) * files_per_process() + fds_other + fd_reserve;
    long limit = sys_nofile(want);
    long budget = limit - fds_other - fd_reserve;
    fd_budget = static_cast<int>(std::clamp(budget, 0L, 1L << 30));
}

// When the files of every process do not fit, the busiest processes keep
// theirs (those that hold them win a tie) and the others are read by path.
static void files_balance() {
    int per = files_per_process();
    size_t cap = static_cast<size_t>(fd_budget / per);
    squeezed = held.size() > cap;
    if (!squeezed) {
        for (pid_files &e : held) e.keep = true;
        return;
    }
    rank_order.resize(held.size());
    for (size_t i = 0; i < held.size(); i++) rank_order[i] = static_cast<int>(i);
    auto busier = [](int a, int b) {
        const pid_files &x = held[static_cast<size_t>(a)], &y = held[static_cast<size_t>(b)];
        if (x.busy != y.busy) return x.busy > y.busy;
        return (x.fd[F_STAT] >= 0) > (y.fd[F_STAT] >= 0);
    };
    if (cap > 0)
        std::nth_element(rank_order.begin(), rank_order.begin() + static_cast<long>(cap - 1),
                         rank_order.end(), busier);
    for (size_t i = 0; i < rank_order.size(); i++) {
        pid_files &e = held[static_cast<size_t>(rank_order[i])];
        e.keep = i < cap;
        if (!e.keep) files_close(e);
    }
}

// A new data root is another machine: none of the files held belong to it.
static void files_pass_begin(int dir_fd) {
    const char *root = data_root();
    if (!held_rooted || held_root != root || reread) {
        files_close_all();
        held.clear();
        held_root = root;
        held_rooted = true;
        struct statfs sf;
        held_on_proc = fstatfs(dir_fd, &sf) == 0 && sf.f_type == PROC_SUPER_MAGIC;
    }
    scanned.clear();
    for (pid_files &e : held) e.taken = false;
    if (fd_budget < 0 && !budget_fixed) files_budget(p->nprocs);
}

static bool by_pid(const pid_files &a, const pid_files &b) { return a.pid < b.pid; }

// This pass's record of a process, with the files held for it since the
// last pass. The kernel lists /proc by pid, so the look-up is a search of a
// sorted table.
static pid_files &files_of(int pid) {
    pid_files e = {pid, {-1, -1, -1}, 0, 0, 0, false, !squeezed, true};
    pid_files key = e;
    auto it = std::lower_bound(held.begin(), held.end(), key, by_pid);
    if (it != held.end() && it->pid == pid && !it->taken) {
        it->taken = true;
        e = *it; // its descriptors move to this pass's table
    }
    scanned.push_back(e);
    return scanned.back();
}

// The processes not found again have ended: their files are closed.
static void files_pass_end(int processes) {
    for (pid_files &e : held)
        if (!e.taken) files_close(e);
    held.swap(scanned);
    scanned.clear();
    for (pid_files &e : held) e.taken = false;
    if (!std::is_sorted(held.begin(), held.end(), by_pid))
        std::stable_sort(held.begin(), held.end(), by_pid);
    if (!budget_fixed) files_budget(processes);
    files_balance();
}

// On a tree of plain files a file replaced (a process gone, its pid reused)
// leaves the held one unlinked, where the kernel's would fail with ESRCH.
static bool files_replaced(const pid_files &e) {
    if (held_on_proc) return false;
    for (int fd : e.fd) {
        struct stat st;
        if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_nlink == 0)) return true;
    }
    return false;
}

// No descriptor left: the held files give way to the files of this pass.
static bool files_give_way() {
    if (fds_held == 0) return false;
    int freed = fds_held;
    files_close_all();
    // Something else needs descriptors too: the budget stays smaller.
    int cut = freed / 4 + 64;
    fd_budget = std::max(0, fd_budget - cut);
    if (!budget_fixed) fds_other += cut;
    squeezed = true;
    for (pid_files &e : held) e.keep = false;
    return true;
}

void proc_files_reset() {
    files_close_all();
    held.clear();
    scanned.clear();
    fds_held = 0;
    fd_budget = -1;
    budget_fixed = false;
    fds_other = -1;
    squeezed = false;
    held_rooted = false;
}

void proc_files_limit(int fds) {
    budget_fixed = fds >= 0;
    fd_budget = fds;
    if (fds < 0) fds_other = -1;
}

int proc_files_held() { return fds_held; }

// A held file failed (the process ended, or its pid is another's now): the
// process is read again by path.
static const int held_failed = -2;

// Reads up to `max` bytes of /proc/<pid>/<name> into buf, terminated: through
// the file held for it in `e`, or opened by path (and held when `e` may hold
// it). When the file cannot be opened, its path (without the data root) is
// left in `path` for the message.
static int read_pid_file(int pid, int kind, pid_files *e, char *buf, size_t max, char (&path)[64]) {
    static const char *const names[F_KINDS] = {"stat", "statm", "io"};
    if (e && e->fd[kind] >= 0) {
        ssize_t n = pread(e->fd[kind], buf, max, 0);
        if (n < 0) return held_failed;
        buf[n] = 0;
        return static_cast<int>(n);
    }
    int fd = open_pid_file(pid, names[kind]);
    // A process that ended, or a file closed to this user, is usual; no
    // descriptor or memory left is not, and hides every process.
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && files_give_way())
        fd = open_pid_file(pid, names[kind]);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOMEM)
            open_failed_once("the files of /proc/<pid>", errno);
        snprintf(path, sizeof(path), "/proc/%d/%s", pid, names[kind]);
        return -1;
    }
    ssize_t n = read(fd, buf, max);
    if (e && e->keep && !reread && fds_held < fd_budget) {
        e->fd[kind] = fd;
        fds_held++;
    } else {
        close(fd);
    }
    if (n < 0) n = 0;
    buf[n] = 0;
    return static_cast<int>(n);
}

// The io file may be closed to this user: such a process counts as no I/O.
static int read_io(int pid, procsinfo &pi, pid_files *e) {
    char buf[1024], path[64];
    int n = read_pid_file(pid, F_IO, e, buf, sizeof(buf) - 1, path);
    if (n == held_failed) return held_failed;
    pi.io_ok = n >= 0 && io_parse(buf, pi.io_read_bytes, pi.io_write_bytes);
    return 1;
}

static int read_fields(int pid, procsinfo &pi, pid_files *e) {
    char buf[4096], path[64];
    bool was_held = e && e->fd[F_STAT] >= 0;
    int got = read_pid_file(pid, F_STAT, e, buf, 1023, path);
    if (got == held_failed) return held_failed;
    if (got < 0) return 0;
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
    // Another start time is another process: its other files are its own.
    if (was_held && e->seen && pi.pi_start_time != e->start_time) return held_failed;
    if (stat_alone()) return 1;
    got = read_pid_file(pid, F_STATM, e, buf, 4095, path);
    if (got == held_failed) return held_failed;
    if (got < 0) return 0;
    int n = statm_parse(buf, pi);
    if (n != 7) {
        fprintf(stderr, "sscanf wanted 7 returned = %d line=%s\n", n, buf);
        return 0;
    }
    if (cfg.show_topmode == top_io) return read_io(pid, pi, e);
    return 1;
}

// One process into its record; with `e`, through the files held for it.
static int read_process(int pid, procsinfo &pi, pid_files *e) {
    if (e) {
        for (int kind : {F_STATM, F_IO}) {
            bool wanted = kind == F_STATM ? !stat_alone() : cfg.show_topmode == top_io;
            if (!wanted && e->fd[kind] >= 0) {
                close(e->fd[kind]);
                e->fd[kind] = -1;
                fds_held--;
            }
        }
        if (files_replaced(*e)) files_close(*e);
    }
    int got = read_fields(pid, pi, e);
    if (got == held_failed && e) {
        files_close(*e);
        got = read_fields(pid, pi, e);
    }
    if (e && got == 1) {
        unsigned long long ticks = pi.pi_utime + pi.pi_stime;
        bool same = e->seen && e->start_time == pi.pi_start_time && ticks >= e->ticks;
        e->busy = same ? ticks - e->ticks : 0;
        e->ticks = ticks;
        e->start_time = pi.pi_start_time;
        e->seen = true;
    }
    return got;
}

int proc_procsinfo(int pid, int index) {
    if (index < 0 || index >= p->nprocs) return 0;
    return read_process(pid, p->procs[index], nullptr);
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
    return read_process(pid, p->procs[count], &files_of(pid));
}

// /proc is listed with getdents64 into one large buffer: a pass takes one
// call (or a few) for thousands of processes, where readdir's buffer takes
// one call for every few hundred. Not zeroed, so only what a listing fills is
// resident.
static char *dents;
static const size_t dents_size = 1 << 20;

struct linux_dirent64 {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

int getprocs(int details) {
    char path[4096];
    int dir = kpath_buf(path, sizeof(path), "/proc")
                  ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                  : -1;
    if (dir >= 0 && !dents) dents = static_cast<char *>(malloc(dents_size));
    if (dir < 0 || !dents) {
        int err = dir < 0 ? errno : ENOMEM;
        if (dir >= 0) close(dir);
        open_failed_once("/proc", err, true);
        return 0;
    }
    scan_dir_fd = details ? dir : -1;
    if (details) files_pass_begin(dir);
    int count = 0;
    bool full = false;
    long got;
    while (!full && (got = syscall(SYS_getdents64, dir, dents, dents_size)) > 0) {
        for (long at = 0; at < got;) {
            auto *e = reinterpret_cast<linux_dirent64 *>(dents + at);
            at += e->d_reclen;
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
            int one = read_one(pid, count);
            if (one < 0) {
                full = true;
                break;
            }
            count += one;
        }
    }
    if (details) files_pass_end(count);
    scan_dir_fd = -1;
    close(dir);
    return count;
}

static int topper_grow(int n) {
    void *mem = realloc(topper_table, (static_cast<size_t>(n) + 1) * sizeof(topper));
    if (!mem) return 0;
    topper_table = static_cast<topper *>(mem);
    size_t old = static_cast<size_t>(cfg.topper_size < 0 ? 0 : cfg.topper_size);
    memset(topper_table + old, 0, (static_cast<size_t>(n) + 1 - old) * sizeof(topper));
    cfg.topper_size = n;
    return 1;
}

// One scan: the table grows while it is read when more processes turn up.
int top_read() {
    int n = getprocs(1);
    // Without room to rank them all, the ranking keeps to the room it has.
    if (n > cfg.topper_size) topper_grow(n);
    return n;
}

const char *get_state(char n) {
    static char duff[64];
    switch (n) {
    case 'D': return "DiskSleep";
    case 'R': return "Running  ";
    case 'S': return "Sleeping ";
    case 'T': return "Traced   ";
    case 'W': return "Paging   ";
    case 'Z': return "Zombie   ";
    default: snprintf(duff, sizeof(duff), "%d", n); return duff;
    }
}
