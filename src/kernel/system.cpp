#include "kernel/system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <syslog.h>
#include <unistd.h>

system_hooks sys_hooks = {nullptr, nullptr, nullptr, nullptr, nullptr};

const char *data_root() {
    if (sys_hooks.root) return sys_hooks.root();
    const char *r = getenv("ZOLT_ROOT");
    return r ? r : "";
}

std::string kpath(const char *path) {
    std::string s = data_root();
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
    if (!f) open_failed_once(path, errno);
    return f;
}

int kopen(const char *path, int flags) { return open(kpath(path).c_str(), flags | O_CLOEXEC); }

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

unsigned sys_sleep(unsigned seconds) {
    return sys_hooks.sleep ? sys_hooks.sleep(seconds) : sleep(seconds);
}

sleep_deadline sys_deadline(unsigned seconds) {
    sleep_deadline d;
    d.hooked = seconds;
    clock_gettime(CLOCK_MONOTONIC, &d.at);
    d.at.tv_sec += seconds;
    return d;
}

bool sys_sleep_until(sleep_deadline &d, unsigned *left) {
    if (sys_hooks.sleep) {
        d.hooked = sys_hooks.sleep(d.hooked);
        *left = d.hooked;
        return d.hooked == 0;
    }
    int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &d.at, nullptr);
    if (rc == 0) return true;
    errno = rc;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    double rest = static_cast<double>(d.at.tv_sec - now.tv_sec) +
                  static_cast<double>(d.at.tv_nsec - now.tv_nsec) / 1e9;
    // Whole seconds left, rounded as sleep() rounds them.
    *left = rest > 0 ? static_cast<unsigned>(rest + 0.5) : 0;
    return false;
}

int sys_hostname(char *name, size_t len) {
    return sys_hooks.hostname ? sys_hooks.hostname(name, len) : gethostname(name, len);
}

int sys_uname(struct utsname *uts) { return sys_hooks.uname ? sys_hooks.uname(uts) : uname(uts); }
