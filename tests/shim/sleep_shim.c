// Preloaded into zolt by the tests: makes ways of sleeping fail, as a
// seccomp profile or a library in the way does, and counts the calls.
//   ZOLT_SHIM_FAIL=clock_nanosleep,nanosleep,poll,select  the ones that fail
//                                 (clock_nanosleep alone when unset)
//   ZOLT_SHIM_ERRNO=n             their error (EPERM when unset)
//   ZOLT_SHIM_COUNT=file          at exit, one line "name calls" per way
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

enum { CNS, NS, POLL, SELECT, WAYS };
/* A 32-bit program with 64-bit time calls the time64 entry points under the
 * usual names (the headers rename them, these definitions too): the next
 * definition to call is the time64 one. */
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
#define REAL_CLOCK_NANOSLEEP "__clock_nanosleep_time64"
#define REAL_NANOSLEEP "__nanosleep64"
#define REAL_SELECT "__select64"
#else
#define REAL_CLOCK_NANOSLEEP "clock_nanosleep"
#define REAL_NANOSLEEP "nanosleep"
#define REAL_SELECT "select"
#endif

static const char *const names[WAYS] = {"clock_nanosleep", "nanosleep", "poll", "select"};
static long calls[WAYS];

static int fails(int way) {
    calls[way]++;
    const char *list = getenv("ZOLT_SHIM_FAIL");
    if (!list) list = "clock_nanosleep";
    char copy[256];
    snprintf(copy, sizeof(copy), "%s", list);
    for (char *save, *w = strtok_r(copy, ",", &save); w; w = strtok_r(NULL, ",", &save))
        if (strcmp(w, names[way]) == 0) return 1;
    return 0;
}

static int shim_errno(void) {
    const char *e = getenv("ZOLT_SHIM_ERRNO");
    return e ? atoi(e) : EPERM;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec *t, struct timespec *rem) {
    if (fails(CNS)) return shim_errno();
    int (*real)(clockid_t, int, const struct timespec *, struct timespec *) =
        (int (*)(clockid_t, int, const struct timespec *, struct timespec *))dlsym(
            RTLD_NEXT, REAL_CLOCK_NANOSLEEP);
    return real(clock, flags, t, rem);
}

int nanosleep(const struct timespec *t, struct timespec *rem) {
    if (fails(NS)) {
        errno = shim_errno();
        return -1;
    }
    int (*real)(const struct timespec *, struct timespec *) =
        (int (*)(const struct timespec *, struct timespec *))dlsym(RTLD_NEXT, REAL_NANOSLEEP);
    return real(t, rem);
}

int poll(struct pollfd *fds, nfds_t n, int ms) {
    if (fails(POLL)) {
        errno = shim_errno();
        return -1;
    }
    int (*real)(struct pollfd *, nfds_t, int) =
        (int (*)(struct pollfd *, nfds_t, int))dlsym(RTLD_NEXT, "poll");
    return real(fds, n, ms);
}

int select(int n, fd_set *r, fd_set *w, fd_set *e, struct timeval *tv) {
    if (fails(SELECT)) {
        errno = shim_errno();
        return -1;
    }
    int (*real)(int, fd_set *, fd_set *, fd_set *, struct timeval *) =
        (int (*)(int, fd_set *, fd_set *, fd_set *, struct timeval *))dlsym(RTLD_NEXT, REAL_SELECT);
    return real(n, r, w, e, tv);
}

static pid_t loaded_in;

// The commands zolt starts sleep as they please, and count nothing.
__attribute__((constructor)) static void loaded(void) {
    loaded_in = getpid();
    unsetenv("LD_PRELOAD");
}

__attribute__((destructor)) static void report(void) {
    const char *file = getenv("ZOLT_SHIM_COUNT");
    if (!file || getpid() != loaded_in) return;
    FILE *f = fopen(file, "w");
    if (!f) return;
    for (int i = 0; i < WAYS; i++) fprintf(f, "%s %ld\n", names[i], calls[i]);
    fclose(f);
}
