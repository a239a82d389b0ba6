/* Process discovery: the CPU time of one walk of /proc by readdir (the C
 * library's buffer) against one getdents64 call with a large buffer, over
 * the same walks in turn, and how many processes each found.
 * Usage: dents [WALKS]   (default 2000) */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

static double cpu_ms(void) {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

static int digits(const char *s) {
    if (*s < '0' || *s > '9') return 0;
    for (; *s; s++)
        if (*s < '0' || *s > '9') return 0;
    return 1;
}

static long walk_readdir(void) {
    DIR *d = opendir("/proc");
    if (!d) return 0;
    long n = 0;
    struct dirent *e;
    while ((e = readdir(d)))
        if (e->d_type == DT_DIR && digits(e->d_name)) n++;
    closedir(d);
    return n;
}

static char dents[1 << 20];

static long walk_getdents(void) {
    int fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    long n = 0, got;
    while ((got = syscall(SYS_getdents64, fd, dents, sizeof(dents))) > 0)
        for (long at = 0; at < got;) {
            struct dirent64 *e = (struct dirent64 *)(dents + at);
            at += e->d_reclen;
            if (e->d_type == DT_DIR && digits(e->d_name)) n++;
        }
    close(fd);
    return n;
}

int main(int argc, char **argv) {
    long walks = argc > 1 ? atol(argv[1]) : 2000;
    double t_readdir = 0, t_dents = 0;
    long n_readdir = 0, n_dents = 0;
    /* In rounds, so that a load that comes and goes falls on both. */
    for (int round = 0; round < 10; round++) {
        double t = cpu_ms();
        for (long i = 0; i < walks / 10; i++) n_readdir = walk_readdir();
        t_readdir += cpu_ms() - t;
        t = cpu_ms();
        for (long i = 0; i < walks / 10; i++) n_dents = walk_getdents();
        t_dents += cpu_ms() - t;
    }
    long w = walks / 10 * 10;
    printf("readdir    %ld processes %8.4f ms a walk\n", n_readdir, t_readdir / w);
    printf("getdents64 %ld processes %8.4f ms a walk (%.2f x readdir)\n", n_dents, t_dents / w,
           t_dents / t_readdir);
    return 0;
}
