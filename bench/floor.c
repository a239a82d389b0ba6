/* The floor of a recording pass: the least a reader can do to read, once
 * per pass, the kernel files a full recording pass needs, split into lines
 * and parsed by nothing. What zolt costs above this is the cost of its own
 * work. The system files are kept open and read again from offset 0 (the
 * partition file too, where there is one); the filesystem figures are a
 * statfs of just the mount points a recording records. The processes come
 * in two kinds:
 *   procs  every /proc/<pid>/stat and statm opened from the scanned
 *          directory, read once and closed, each pass (zolt before it kept
 *          them open);
 *   kept   the two files of each process kept open between passes and read
 *          again with pread from offset 0; a read that fails (ESRCH: the
 *          process has ended) closes them; /proc is walked with getdents64
 *          and a large buffer to find the processes that are new;
 *   kept1  the same with stat alone (what a pass would cost without statm).
 * With "path" (no processes) each mount point is opened O_PATH, taken
 * fstatfs of and closed, as zolt does: statfs itself would set off an
 * automount at a mount point gone since the table was read, and a
 * descriptor held between passes would keep the filesystem from being
 * unmounted.
 *
 * Usage: floor PASSES [procs|kept|kept1|path]
 *   PASSES  passes to make, with no wait between them
 */
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

static char buf[1 << 20];
static char *lines[1 << 16];
static long line_count;

static void split(size_t n) {
    long k = 0;
    char *s = buf;
    for (size_t i = 0; i < n && k < (long)(sizeof(lines) / sizeof(lines[0])); i++)
        if (buf[i] == '\n') {
            buf[i] = 0;
            lines[k++] = s;
            s = buf + i + 1;
        }
    line_count += k;
}

/* A process's file: one read call, as zolt reads them. */
static size_t read_once(int fd) {
    ssize_t got = read(fd, buf, 4095);
    size_t n = got > 0 ? (size_t)got : 0;
    buf[n] = 0;
    return n;
}

static const char *const system_files[] = {"/proc/stat",    "/proc/uptime",       "/proc/loadavg",
                                           "/proc/meminfo", "/proc/diskstats",    "/proc/net/dev",
                                           "/proc/vmstat",  "/proc/ppc64/lparcfg"};
#define NFILES (sizeof(system_files) / sizeof(system_files[0]))

static char mounts[256][512];
static int nmounts;

/* The mount points a recording records: not below /proc, /sys or /dev/pts. */
static void read_mounts(void) {
    FILE *m = setmntent("/etc/mtab", "re");
    if (!m) return;
    struct mntent *e;
    for (int seen = 0; nmounts < 256 && seen < 128 && (e = getmntent(m)); seen++) {
        if (strncmp(e->mnt_dir, "/proc", 5) == 0 || strncmp(e->mnt_dir, "/sys", 4) == 0 ||
            strncmp(e->mnt_dir, "/dev/pts", 8) == 0)
            continue;
        snprintf(mounts[nmounts++], sizeof(mounts[0]), "%s", e->mnt_dir);
    }
    endmntent(m);
}

/* The process files are opened from the directory being scanned, as zolt
 * opens them. */
static void read_procs(void) {
    DIR *d = opendir("/proc");
    if (!d) return;
    struct dirent *e;
    char path[300];
    while ((e = readdir(d))) {
        if (!isdigit((unsigned char)e->d_name[0])) continue;
        for (int k = 0; k < 2; k++) {
            snprintf(path, sizeof(path), "%s/%s", e->d_name, k ? "statm" : "stat");
            int fd = openat(dirfd(d), path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            split(read_once(fd));
            close(fd);
        }
    }
    closedir(d);
}

/* The kept-open processes: their pids in ascending order, as /proc lists
 * them, with the two descriptors of each. */
struct kept {
    int pid, fd[2];
};
static struct kept *kept, *next;
static long nkept, room;
static char dents[1 << 20];
static int kept_files = 2;

static void keep_files(struct kept *k, int dir) {
    char path[32];
    for (int i = 0; i < kept_files; i++) {
        snprintf(path, sizeof(path), "%d/%s", k->pid, i ? "statm" : "stat");
        k->fd[i] = openat(dir, path, O_RDONLY | O_CLOEXEC);
    }
}

static void forget(struct kept *k) {
    for (int i = 0; i < 2; i++)
        if (k->fd[i] >= 0) close(k->fd[i]);
}

/* Reads the two files again; 0 when the process has ended. A file that could
 * not be kept (no descriptor left under the hard limit) is opened for the
 * read, as zolt does. */
static int read_kept(struct kept *k, int dir) {
    for (int i = 0; i < kept_files; i++) {
        if (k->fd[i] < 0) {
            char path[32];
            snprintf(path, sizeof(path), "%d/%s", k->pid, i ? "statm" : "stat");
            int fd = openat(dir, path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            ssize_t got = read(fd, buf, 4095);
            close(fd);
            buf[got > 0 ? got : 0] = 0;
            split(got > 0 ? (size_t)got : 0);
            continue;
        }
        ssize_t got = pread(k->fd[i], buf, 4095, 0);
        if (got < 0) return 0;
        buf[got] = 0;
        split((size_t)got);
    }
    return 1;
}

static void read_kept_procs(void) {
    int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    long old = 0, n = 0;
    for (;;) {
        long got = syscall(SYS_getdents64, dir, dents, sizeof(dents));
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            struct linux_dirent64 {
                unsigned long long d_ino;
                long long d_off;
                unsigned short d_reclen;
                unsigned char d_type;
                char d_name[];
            } *d = (void *)(dents + at);
            at += d->d_reclen;
            if (d->d_type != DT_DIR || !isdigit((unsigned char)d->d_name[0])) continue;
            int pid = atoi(d->d_name);
            while (old < nkept && kept[old].pid < pid) forget(&kept[old++]);
            if (n == room) {
                room = room ? room * 2 : 4096;
                next = realloc(next, (size_t)room * sizeof(*next));
                kept = realloc(kept, (size_t)room * sizeof(*kept));
            }
            struct kept k = {pid, {-1, -1}};
            if (old < nkept && kept[old].pid == pid)
                k = kept[old++];
            else
                keep_files(&k, dir);
            if (!read_kept(&k, dir)) { /* ended, or its pid is another's: try the path once */
                forget(&k);
                keep_files(&k, dir);
                if (!read_kept(&k, dir)) {
                    forget(&k);
                    continue;
                }
            }
            next[n++] = k;
        }
    }
    while (old < nkept) forget(&kept[old++]);
    close(dir);
    struct kept *t = kept;
    kept = next;
    next = t;
    nkept = n;
}

int main(int argc, char **argv) {
    long passes = argc > 1 ? atol(argv[1]) : 100;
    const char *kind = argc > 2 ? argv[2] : "";
    int procs = strcmp(kind, "procs") == 0;
    int kept_open = strcmp(kind, "kept") == 0 || strcmp(kind, "kept1") == 0;
    if (strcmp(kind, "kept1") == 0) kept_files = 1;
    int by_path = strcmp(kind, "path") == 0;
    int fds[NFILES];
    for (size_t i = 0; i < NFILES; i++) fds[i] = open(system_files[i], O_RDONLY | O_CLOEXEC);
    read_mounts();
    if (kept_open) {
        struct rlimit rl;
        getrlimit(RLIMIT_NOFILE, &rl);
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    for (long p = 0; p < passes; p++) {
        for (size_t i = 0; i < NFILES; i++) {
            if (fds[i] < 0) continue;
            size_t n = 0;
            ssize_t got;
            /* A file of many records may come a page per call. */
            while (n < sizeof(buf) - 1 &&
                   (got = pread(fds[i], buf + n, sizeof(buf) - 1 - n, (off_t)n)) > 0)
                n += (size_t)got;
            buf[n] = 0;
            split(n);
        }
        for (int m = 0; m < nmounts; m++) {
            struct statfs st;
            if (by_path) {
                int fd = open(mounts[m], O_PATH | O_CLOEXEC);
                if (fd >= 0) {
                    fstatfs(fd, &st);
                    close(fd);
                }
            } else {
                statfs(mounts[m], &st);
            }
        }
        if (procs) read_procs();
        if (kept_open) read_kept_procs();
    }
    printf("%ld passes, %ld lines, %ld processes kept\n", passes, line_count, nkept);
    return 0;
}
