#include "kernel/system.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

FILE *kfopen(const char *path, const char *mode) { return fopen(kpath(path).c_str(), mode); }

int kopen(const char *path, int flags) { return open(kpath(path).c_str(), flags); }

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

int sys_hostname(char *name, size_t len) {
    return sys_hooks.hostname ? sys_hooks.hostname(name, len) : gethostname(name, len);
}

int sys_uname(struct utsname *uts) { return sys_hooks.uname ? sys_hooks.uname(uts) : uname(uts); }
