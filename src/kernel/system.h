// Every contact with the machine that a whole-run test must control goes
// through here: the data root in front of kernel paths, the clock, sleeping,
// and the machine's identity. The shipped program never sets a hook, so it
// always sees the real system.
#pragma once
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <sys/utsname.h>

struct system_hooks {
    const char *(*root)();            // data root in front of kernel paths
    void (*now)(struct timeval *tv);  // wall-clock time
    unsigned (*sleep)(unsigned secs); // returns the seconds not slept
    int (*hostname)(char *name, size_t len);
    int (*uname)(struct utsname *uts);
    void (*mono)(struct timespec *ts); // monotonic time
};
extern system_hooks sys_hooks;

// The directory named by ZOLT_ROOT (or a hook), "" for the real root.
const char *data_root();
// A kernel path with the data root in front of it.
std::string kpath(const char *path);
// The data root quoted for a command line of the shell, to be put right in
// front of an absolute path ("" for the real root): no value of ZOLT_ROOT can
// change what the command does, and a glob after it still expands.
std::string kroot_for_shell();
// 1 in the background recording, whose standard error is /dev/null.
extern int sys_detached;
// A message line for the user: on standard error, or to syslog in the background.
void sys_say(const char *text);
// Says once per run that `what` (a path, a command) could not be opened and
// why; a file this kernel does not have (ENOENT, ENOTDIR) is no news, unless
// it is one every kernel has.
void open_failed_once(const char *what, int err, bool always_there = false);
// Kernel files, opened below the data root and always close-on-exec; a
// failure other than a missing file is said once (open_failed_once).
FILE *kfopen(const char *path, const char *mode);
// kpath into a caller's buffer, without allocating: for the paths formed for
// every process in a pass. Returns 0 when the path does not fit.
int kpath_buf(char *buf, size_t size, const char *path);
int kopen(const char *path, int flags);

// The soft limit on open files, first raised to the hard limit when `want`
// descriptors do not fit under it. Child commands get the limit zolt was
// started with (sys_nofile_for_child, between fork and exec).
long sys_nofile(long want);
void sys_nofile_for_child();

void sys_now(struct timeval *tv);
time_t sys_time();
// The monotonic clock, in seconds: every interval a rate divides by is taken
// from it, so that a step of the wall clock changes no rate.
double sys_mono();
// The end of a sleep, on the monotonic clock, so that a signal that cuts the
// sleep short costs no time and a clock change none either.
struct sleep_deadline {
    struct timespec at;
    unsigned hooked; // seconds still to sleep with the test's sleep hook
};
sleep_deadline sys_deadline(unsigned secs);
enum class slept {
    done,       // the deadline is reached
    early,      // a signal, or an error of a way of sleeping that another replaces
    impossible, // no way of sleeping works
};
// Sleeps until the deadline. When it ends early, *left is the whole seconds
// still to go and *err the error number (EINTR for a signal).
slept sys_sleep_until(sleep_deadline &d, unsigned *left, int *err);
// Seconds from now to the deadline on the monotonic clock, below 0 once passed.
double sys_deadline_left(const sleep_deadline &d);
// Sleeps the whole time, through signals. False when no way of sleeping works.
bool sys_sleep_whole(unsigned secs, int *err);
// Names the ways of sleeping tried, for the message when none works.
extern const char *const sleep_ways;
int sys_hostname(char *name, size_t len);
int sys_uname(struct utsname *uts);
