/* The floor of a recording pass: reads, once per pass, exactly the kernel
 * files a full recording pass reads, handled as zolt handles them (the system
 * files kept open and rewound, the virtual memory counters and the partition
 * file of a PowerPC machine opened and closed each pass, the per-process files
 * opened from the scanned directory, read once and closed each pass, statfs of
 * every mount), splits them into lines and parses nothing. What zolt costs
 * above this is the cost of its own work.
 *
 * Usage: floor PASSES [procs]
 *   PASSES  passes to make, with no wait between them
 *   procs   also read /proc/<pid>/stat and statm of every process
 */
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statfs.h>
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

/* A whole file: a kernel file of many records may come a page per call, so
 * the reads go on to the end of the file. */
static size_t read_whole(int fd) {
    size_t n = 0;
    ssize_t got;
    while (n < sizeof(buf) - 1 && (got = read(fd, buf + n, sizeof(buf) - 1 - n)) > 0)
        n += (size_t)got;
    buf[n] = 0;
    return n;
}

/* A process's file: one read call, as zolt reads them. */
static size_t read_once(int fd) {
    ssize_t got = read(fd, buf, 4095);
    size_t n = got > 0 ? (size_t)got : 0;
    buf[n] = 0;
    return n;
}

static const char *const system_files[] = {"/proc/stat",    "/proc/uptime",    "/proc/loadavg",
                                           "/proc/meminfo", "/proc/diskstats", "/proc/net/dev"};
#define NFILES (sizeof(system_files) / sizeof(system_files[0]))

/* Files zolt opens and closes every pass. */
static void reopened(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    split(read_whole(fd));
    close(fd);
}

static char mounts[256][512];
static int nmounts;

static void read_mounts(void) {
    FILE *m = setmntent("/etc/mtab", "re");
    if (!m) return;
    struct mntent *e;
    while (nmounts < 256 && (e = getmntent(m)))
        snprintf(mounts[nmounts++], sizeof(mounts[0]), "%s", e->mnt_dir);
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

int main(int argc, char **argv) {
    long passes = argc > 1 ? atol(argv[1]) : 100;
    int procs = argc > 2 && strcmp(argv[2], "procs") == 0;
    int fds[NFILES];
    for (size_t i = 0; i < NFILES; i++) fds[i] = open(system_files[i], O_RDONLY | O_CLOEXEC);
    read_mounts();
    /* Only a PowerPC partition has the file; zolt reopens it every pass. */
    int lparcfg = access("/proc/ppc64/lparcfg", R_OK) == 0;
    for (long p = 0; p < passes; p++) {
        for (size_t i = 0; i < NFILES; i++) {
            if (fds[i] < 0) continue;
            lseek(fds[i], 0, SEEK_SET);
            split(read_whole(fds[i]));
        }
        reopened("/proc/vmstat");
        if (lparcfg) reopened("/proc/ppc64/lparcfg");
        for (int m = 0; m < nmounts; m++) {
            int fd = open(mounts[m], O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            struct statfs st;
            fstatfs(fd, &st);
            close(fd);
        }
        if (procs) read_procs();
    }
    printf("%ld passes, %ld lines\n", passes, line_count);
    return 0;
}
