#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "control/reset.h"
#include "control/signals.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "record/record.h"
#include "support/support.h"

namespace {

// A script that writes what it was given, and whether descriptors 3 and 4
// were open, into a file beside it.
struct child_script {
    std::string dir, path, out;
    child_script() {
        char tmpl[] = "/tmp/zolt-child.XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/child";
        out = dir + "/out";
        // The stream is a temporary, so the script is flushed and closed when this statement ends,
        // before it is made executable and run.
        std::ofstream(path) << "#!/bin/sh\n"
                               "{ echo \"$0 $# $1\"\n"
                               "  [ -e /proc/$$/fd/3 ] && echo fd3\n"
                               "  [ -e /proc/$$/fd/4 ] && echo fd4; } > " +
                                   out + "\nexit 0\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    ~child_script() { std::filesystem::remove_all(dir); }
    std::string result() const { return read_file(out); }
};

// Blocks until the child ends and returns the raw status for WIFEXITED and the like. The status
// also stays 0 if waitpid fails, so pass a child that nobody has reaped yet.
int wait_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

struct Signals : ::testing::Test {
    void SetUp() override {
        zolt_reset();
        cfg.cursed = 0;
        for (auto &c : zolt_children) c = -1;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        signal(SIGCHLD, SIG_DFL);
        sigint_pending = 0;
        sigwinch_pending = 0;
        stop_pending = 0;
        zolt_reset();
    }
};

TEST_F(Signals, ChildArguments) {
    // The longest text here, "14:05:03,05,03,2008", has 19 characters and fills the buffer exactly
    // with its terminator.
    char buf[20];
    child_argument(buf, sizeof(buf), 0, 1, 1204725903);
    EXPECT_STREQ(buf, "T0001");
    child_argument(buf, sizeof(buf), 0, 12345, 1204725903);
    EXPECT_STREQ(buf, "T12345");
    child_argument(buf, sizeof(buf), 1, 1, 1204725903);
    EXPECT_STREQ(buf, "14:05:03,05,03,2008");
}

TEST_F(Signals, TheHandlerOnlyRecords) {
    loop = 4;
    cfg.maxloops = 100;
    interrupt(SIGUSR2);
    EXPECT_EQ(cfg.maxloops, 4);
    cfg.maxloops = 100;
    interrupt(SIGUSR1);
    EXPECT_EQ(cfg.maxloops, 4);
    EXPECT_EQ(stop_pending, 1);
    interrupt(SIGWINCH);
    EXPECT_EQ(sigwinch_pending, 1);
    signal_work(); // recording mode: nothing to redraw
    EXPECT_EQ(sigwinch_pending, 0);
    interrupt(SIGINT);
    EXPECT_EQ(sigint_pending, 1);
}

TEST_F(Signals, ChildGetsItsArgumentWithoutDescriptors3And4) {
    child_script script;
    int a = open("/dev/null", O_RDONLY), b = open("/dev/null", O_RDONLY);
    // Without both descriptors open in the parent, their absence in the child would prove nothing.
    ASSERT_TRUE(fcntl(3, F_GETFD) != -1 && fcntl(4, F_GETFD) != -1);
    child_start(CHLD_START, script.path.c_str(), 0, 1, 1204725903);
    EXPECT_EQ(wait_status(zolt_children[CHLD_START]), 0);
    EXPECT_EQ(script.result(), script.path + " 1 T0001\n");
    child_start(CHLD_END, script.path.c_str(), 1, 9, 1204725903);
    EXPECT_EQ(wait_status(zolt_children[CHLD_END]), 0);
    EXPECT_EQ(script.result(), script.path + " 1 14:05:03,05,03,2008\n");
    close(a);
    close(b);
}

TEST_F(Signals, AMissingCommandEndsItsChildWithStatus1) {
    child_start(CHLD_START, "/nonexistent/zolt-command", 0, 1, 0);
    int status = wait_status(zolt_children[CHLD_START]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST_F(Signals, AnOverdueSnapshotCommandIsKilledAndReplaced) {
    pid_t old = fork();
    if (old == 0) {
        execlp("sleep", "sleep", "30", static_cast<char *>(nullptr));
        _exit(1);
    }
    zolt_children[CHLD_SNAP] = old;
    record_capture out;
    child_start(CHLD_SNAP, "true", 0, 7, 0);
    EXPECT_EQ(out.text(), "ERROR,T0007, Starting snap command \"true\" failed as previous child "
                          "still running - killing it now\n");
    // The killed child can still be waited for here, so child_start must not reap it. Until then
    // its pid stays taken, which keeps the new pid different.
    int status = wait_status(old);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_NE(zolt_children[CHLD_SNAP], old);
    EXPECT_EQ(wait_status(zolt_children[CHLD_SNAP]), 0);
}

// SIGCHLD is held until the child has ended, so the test sees the command
// known while it runs and forgotten once the signal is taken, without a race.
TEST_F(Signals, SigchldForgetsTheEndedSnapshotCommand) {
    signals_install();
    sigset_t chld, old;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &old);
    child_start(CHLD_SNAP, "true", 0, 1, 0);
    pid_t pid = zolt_children[CHLD_SNAP];
    EXPECT_NE(pid, -1);
    siginfo_t info{};
    EXPECT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(zolt_children[CHLD_SNAP], pid); // ended, but SIGCHLD not yet taken
    sigprocmask(SIG_SETMASK, &old, nullptr);  // the held signal is taken here
    EXPECT_EQ(zolt_children[CHLD_SNAP], -1);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1); // the handler collected it
    for (int s : {SIGUSR1, SIGUSR2, SIGINT, SIGWINCH}) signal(s, SIG_DFL);
}

} // namespace
