// zolt with its machine replaced for whole-run tests. The variables below
// take the place of the real system; the program itself is unchanged.
//   ZOLT_TEST_STEPS=dir   start-up reads dir/0, pass n reads dir/n (or the
//                         nearest lower one that exists) as its data root
//   ZOLT_TEST_CLOCK=secs  the wall clock starts there; sleeping moves it and
//                         the monotonic clock (which starts at 1000 s) on at once
//   ZOLT_TEST_WALL_STEPS=n:secs,...  the wall clock alone is set forward (or,
//                         with a negative count, back) by secs once pass n runs
//   ZOLT_TEST_NAP_MS=ms   ... after a real nap of that many milliseconds, so
//                         that child commands get time to run
//   ZOLT_TEST_HOST=name   the host name
//   ZOLT_TEST_UNAME=sysname|nodename|release|version|machine
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "control/loop.h"
#include "core/snapshot.h"
#include "kernel/system.h"

static std::string steps;
static std::string root_now;
static int root_loop = -1;
static struct timeval fake_now;

static bool is_dir(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static const char *step_root() {
    if (loop != root_loop) {
        // Steps up to the last pass are known already: look only above them.
        int known = loop > root_loop && !root_now.empty() ? root_loop : -1;
        for (int n = loop; n > known; n--) {
            std::string dir = steps + "/" + std::to_string(n);
            if (is_dir(dir) || n == 0) {
                root_now = dir;
                break;
            }
        }
        root_loop = loop;
    }
    return root_now.c_str();
}

static struct timespec fake_mono = {1000, 0};

struct wall_step {
    int pass;
    double secs;
    bool done;
};
static std::vector<wall_step> wall_steps;

static void read_wall_steps(const char *list) {
    for (const char *at = list; *at;) {
        wall_step w = {0, 0.0, false};
        char *end;
        w.pass = static_cast<int>(strtol(at, &end, 10));
        if (*end == ':') w.secs = strtod(end + 1, &end);
        wall_steps.push_back(w);
        at = *end == ',' ? end + 1 : end + strlen(end);
    }
}

static void fake_clock(struct timeval *tv) {
    for (wall_step &w : wall_steps) {
        if (w.done || loop < w.pass) continue;
        w.done = true;
        long long us = static_cast<long long>(fake_now.tv_sec) * 1000000 + fake_now.tv_usec +
                       static_cast<long long>(w.secs * 1e6 + (w.secs < 0 ? -0.5 : 0.5));
        fake_now.tv_sec = static_cast<time_t>(us / 1000000);
        fake_now.tv_usec = static_cast<suseconds_t>(us % 1000000);
    }
    *tv = fake_now;
}

static void fake_monotonic(struct timespec *ts) { *ts = fake_mono; }

static long nap_ms;

static unsigned fake_sleep(unsigned secs) {
    fake_now.tv_sec += secs;
    fake_mono.tv_sec += secs;
    int saved = errno; // a nap cut short by a child's end is no interrupted sleep
    struct timespec nap = {nap_ms / 1000, (nap_ms % 1000) * 1000000};
    while (nap_ms > 0 && nanosleep(&nap, &nap) != 0 && errno == EINTR) {}
    errno = saved;
    return 0;
}

static int fake_hostname(char *name, size_t len) {
    snprintf(name, len, "%s", getenv("ZOLT_TEST_HOST"));
    return 0;
}

static int fake_uname(struct utsname *uts) {
    std::string v = getenv("ZOLT_TEST_UNAME");
    char *fields[] = {uts->sysname, uts->nodename, uts->release, uts->version, uts->machine};
    size_t start = 0;
    for (char *f : fields) {
        size_t bar = v.find('|', start);
        std::string part = v.substr(start, bar == std::string::npos ? bar : bar - start);
        snprintf(f, sizeof(uts->sysname), "%s", part.c_str());
        start = bar == std::string::npos ? v.size() : bar + 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    if (const char *s = getenv("ZOLT_TEST_STEPS")) {
        steps = s;
        sys_hooks.root = step_root;
        setenv("ZOLTBUG1", "1", 1); // every read opens the file of the current step
    }
    if (const char *c = getenv("ZOLT_TEST_CLOCK")) {
        double t = atof(c);
        fake_now.tv_sec = static_cast<time_t>(t);
        fake_now.tv_usec =
            static_cast<suseconds_t>((t - static_cast<double>(fake_now.tv_sec)) * 1e6 + 0.5);
        sys_hooks.now = fake_clock;
        sys_hooks.mono = fake_monotonic;
        if (const char *w = getenv("ZOLT_TEST_WALL_STEPS")) read_wall_steps(w);
        sys_hooks.sleep = fake_sleep;
        if (const char *n = getenv("ZOLT_TEST_NAP_MS")) nap_ms = atol(n);
    }
    if (getenv("ZOLT_TEST_HOST")) sys_hooks.hostname = fake_hostname;
    if (getenv("ZOLT_TEST_UNAME")) sys_hooks.uname = fake_uname;
    zolt_main(argc, argv);
}
