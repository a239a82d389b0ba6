#include "kernel/system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <set>
#include <sys/resource.h>
#include <sys/select.h>
#include <syslog.h>
#include <unistd.h>

system_hooks sys_hooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

const char *data_root() {
    if (sys_hooks.root) return sys_hooks.root();
    const char *r = getenv("ZOLT_ROOT");
    return r ? r : "";
}

std::string kpath(const char *path) {
    std::string s = data_root();
    // Kernel paths begin with a slash, so "/srv/t/" and "/proc/stat" join as "/srv/t/proc/stat".
    if (!s.empty() && s.back() == '/') s.pop_back();
    s += path;
    return s;
}

std::string kroot_for_shell() {
    std::string root = kpath("");
    if (root.empty()) return root;
    std::string quoted = "'";
    for (char ch : root) {
        if (ch == '\'')
            quoted += "'\\''"; // end the quote, an escaped quote, quote again
        else
            quoted += ch;
    }
    return quoted + "'";
}

int kpath_buf(char *buf, size_t size, const char *path) {
    const char *root = data_root();
    size_t len = strlen(root);
    if (len > 0 && root[len - 1] == '/') len--;
    // snprintf returns the length the whole path needs, so n equal to size already means the final
    // character was cut off for the terminating null.
    int n = snprintf(buf, size, "%.*s%s", static_cast<int>(len), root, path);
    return n >= 0 && static_cast<size_t>(n) < size;
}

int sys_detached = 0;

void sys_say(const char *text) {
    if (sys_detached)
        syslog(LOG_USER | LOG_ERR, "%s", text);
    else
        fputs(text, stderr);
}

void open_failed_once(const char *what, int err, bool always_there) {
    if (!always_there && (err == ENOENT || err == ENOTDIR)) return;
    static std::set<std::string> said;
    if (!said.insert(what).second) return;
    char text[600];
    snprintf(text, sizeof(text), "zolt: cannot open %.500s: %s\n", what, strerror(err));
    sys_say(text);
}

// Child commands must not inherit the kernel files: every one is close-on-exec.
FILE *kfopen(const char *path, const char *mode) {
    char m[8];
    snprintf(m, sizeof(m), "%.6s%s", mode, strchr(mode, 'e') ? "" : "e");
    FILE *f = fopen(kpath(path).c_str(), m);
    if (!f) {
        int err = errno;
        open_failed_once(path, err);
        errno = err; // for the caller, whatever saying it cost
    }
    return f;
}

int kopen(const char *path, int flags) { return open(kpath(path).c_str(), flags | O_CLOEXEC); }

static struct rlimit nofile_start;
static bool nofile_raised = false;

long sys_nofile(long want) {
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 1024;
    if (static_cast<rlim_t>(want) > rl.rlim_cur && rl.rlim_cur < rl.rlim_max) {
        struct rlimit up = rl;
        // The kernel refuses more than its nr_open, an infinite hard limit included.
        up.rlim_cur = rl.rlim_max == RLIM_INFINITY ? 1048576 : rl.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &up) == 0) {
            if (!nofile_raised) nofile_start = rl;
            nofile_raised = true;
            rl = up;
        }
    }
    return rl.rlim_cur > (1UL << 30) ? 1L << 30 : static_cast<long>(rl.rlim_cur);
}

void sys_nofile_for_child() {
    if (nofile_raised) setrlimit(RLIMIT_NOFILE, &nofile_start);
}

void sys_now(struct timeval *tv) {
    if (sys_hooks.now)
        sys_hooks.now(tv);
    else
        gettimeofday(tv, nullptr);
}

time_t sys_time() {
    struct timeval tv;
    sys_now(&tv);
    return tv.tv_sec;
}

static void mono_now(struct timespec *ts) {
    if (sys_hooks.mono)
        sys_hooks.mono(ts);
    else
        clock_gettime(CLOCK_MONOTONIC, ts);
}

double sys_mono() {
    struct timespec ts;
    mono_now(&ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

sleep_deadline sys_deadline(unsigned secs) {
    sleep_deadline d;
    d.hooked = secs;
    clock_gettime(CLOCK_MONOTONIC, &d.at);
    d.at.tv_sec += secs;
    return d;
}

// Seconds from now to the deadline, below 0 once it has passed.
static double time_left(const sleep_deadline &d) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(d.at.tv_sec - now.tv_sec) +
           static_cast<double>(d.at.tv_nsec - now.tv_nsec) / 1e9;
}

// The ways of sleeping, best first. Each sleeps towards the deadline and
// returns 0 or an error number; the relative ones may wake a little early,
// and the caller then sleeps the rest.
static int sleep_absolute(const sleep_deadline &d) {
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &d.at, nullptr);
}

static int sleep_relative(const sleep_deadline &d) {
    double rest = time_left(d);
    if (rest <= 0) return 0;
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(rest);
    ts.tv_nsec = static_cast<long>((rest - static_cast<double>(ts.tv_sec)) * 1e9);
    return nanosleep(&ts, nullptr) == 0 ? 0 : errno;
}

// Whole milliseconds rounded up, so that poll and select never wake early.
static long ms_left(const sleep_deadline &d) {
    double rest = time_left(d);
    return rest <= 0 ? 0 : static_cast<long>(rest * 1000.0) + 1;
}

static int sleep_poll(const sleep_deadline &d) {
    long ms = ms_left(d);
    return poll(nullptr, 0, static_cast<int>(ms > 3600000 ? 3600000 : ms)) == 0 ? 0 : errno;
}

static int sleep_select(const sleep_deadline &d) {
    long ms = ms_left(d);
    struct timeval tv = {static_cast<time_t>(ms / 1000),
                         static_cast<suseconds_t>(ms % 1000 * 1000)};
    return select(0, nullptr, nullptr, nullptr, &tv) == 0 ? 0 : errno;
}

static int (*const sleep_way[])(const sleep_deadline &) = {sleep_absolute, sleep_relative,
                                                           sleep_poll, sleep_select};
const char *const sleep_ways = "clock_nanosleep, nanosleep, poll, select";
// A way that failed with anything but a signal is given up for the run: a
// seccomp filter or a library in the way will not change its mind.
static size_t sleep_way_now = 0;

slept sys_sleep_until(sleep_deadline &d, unsigned *left, int *err) {
    if (sys_hooks.sleep) {
        d.hooked = sys_hooks.sleep(d.hooked);
        *left = d.hooked;
        *err = errno;
        return d.hooked == 0 ? slept::done : slept::early;
    }
    int rc = 0;
    while (sleep_way_now < std::size(sleep_way)) {
        rc = sleep_way[sleep_way_now](d);
        if (rc == 0 && time_left(d) <= 0) return slept::done;
        if (rc == 0) continue;
        if (rc != EINTR) sleep_way_now++;
        break;
    }
    *err = rc;
    if (sleep_way_now >= std::size(sleep_way)) return slept::impossible;
    double rest = time_left(d);
    // Whole seconds left, rounded as sleep() rounds them.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): never negative here
    *left = rest > 0 ? static_cast<unsigned>(rest + 0.5) : 0;
    return slept::early;
}

double sys_deadline_left(const sleep_deadline &d) { return time_left(d); }

bool sys_sleep_whole(unsigned secs, int *err) {
    sleep_deadline until = sys_deadline(secs);
    unsigned left;
    for (;;) {
        slept r = sys_sleep_until(until, &left, err);
        if (r != slept::early) return r == slept::done;
    }
}

int sys_hostname(char *name, size_t len) {
    return sys_hooks.hostname ? sys_hooks.hostname(name, len) : gethostname(name, len);
}

int sys_uname(struct utsname *uts) { return sys_hooks.uname ? sys_hooks.uname(uts) : uname(uts); }
