#include "control/signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "core/settings.h"
#include "core/snapshot.h"
#include "core/status.h"
#include "kernel/system.h"
#include "record/record.h"
#include "screen/screen.h"

// -1 means no child. Only the snap slot is put back to it when its child ends; the other two keep
// the last id.
volatile sig_atomic_t zolt_children[3] = {-1, -1, -1};
volatile sig_atomic_t sigint_pending = 0;
volatile sig_atomic_t sigwinch_pending = 0;
volatile sig_atomic_t stop_pending = 0;

static void reap_children() {
    // The handler can run between a failed call and the test of its errno, so the value must
    // survive waitpid.
    int saved = errno;
    // Several children can end behind a single SIGCHLD, so it collects until waitpid reports none
    // ready (0) or none left (-1).
    for (;;) {
        pid_t pid = waitpid(-1, nullptr, WNOHANG);
        if (pid < 0 && errno == EINTR) continue;
        if (pid <= 0) break;
        if (pid == zolt_children[CHLD_SNAP]) zolt_children[CHLD_SNAP] = -1;
    }
    errno = saved;
}

void interrupt(int signum) {
    switch (signum) {
    case SIGCHLD: reap_children(); break;
    case SIGUSR1:
    case SIGUSR2:
        cfg.maxloops = loop;
        stop_pending = 1;
        break;
    case SIGWINCH: sigwinch_pending = 1; break;
    case SIGINT: sigint_pending = 1; break;
    default: break;
    }
}

void signals_install() {
    stop_pending = 0;
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = interrupt;
    sigemptyset(&sa.sa_mask);
    // Sleeps are cut short by a signal even so; reads of command output are
    // resumed, so that a child ending does not truncate a capture.
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGUSR1, SIGUSR2, SIGINT, SIGWINCH, SIGCHLD}) sigaction(s, &sa, nullptr);
    // A pipe whose reader ended and the file size limit make writes fail
    // (EPIPE, EFBIG) instead of killing the recording unsaid. Caught, not
    // ignored: a caught signal is default again in the commands zolt starts.
    sa.sa_handler = [](int) {};
    for (int s : {SIGPIPE, SIGXFSZ}) sigaction(s, &sa, nullptr);
}

bool signal_work() {
    if (sigint_pending) {
        if (cfg.cursed) screen_close();
        fflush(nullptr);
        record_commit();
        exit(status_ok);
    }
    if (!sigwinch_pending) return false;
    sigwinch_pending = 0;
    if (cfg.cursed) screen_reinit();
    return cfg.cursed != 0;
}

void child_argument(char *buf, int size, int timestamp_type, int loop, time_t the_time) {
    if (timestamp_type == 1) {
        struct tm tm;
        localtime_r(&the_time, &tm);
        snprintf(buf, size, "%02d:%02d:%02d,%02d,%02d,%04d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                 tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    } else {
        snprintf(buf, size, "T%04d", loop);
    }
}

void child_start(int when, const char *cmd, int timestamp_type, int loop, time_t the_time) {
    static const char *const failure[3] = {"zolt fork exec failure CHLD_START",
                                           "zolt fork exec failure CHLD_SNAP",
                                           "zolt fork exec failure CHLD_END"};
    if (when == CHLD_SNAP && zolt_children[CHLD_SNAP] != -1) {
        if (!cfg.cursed && fp)
            fprintf(fp,
                    "ERROR,T%04d, Starting snap command \"%s\" failed as previous child still "
                    "running - killing it now\n",
                    loop, cmd);
        kill(zolt_children[CHLD_SNAP], SIGKILL);
    }
    char arg[20];
    child_argument(arg, sizeof(arg), timestamp_type, loop, the_time);
    if (fp) fflush(fp); // nothing buffered may be written twice
    // Hold SIGCHLD until the id is stored, so a quick child is not missed.
    sigset_t chld, old;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &old);
    pid_t pid = fork();
    if (pid < 0) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        perror(failure[when]);
        return;
    }
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        close(3);
        close(4);
        sys_nofile_for_child();
        execlp(cmd, cmd, arg, static_cast<char *>(nullptr));
        perror(failure[when]);
        _exit(status_exec_failed);
    }
    zolt_children[when] = pid;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}
