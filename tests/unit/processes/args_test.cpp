#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "control/settings.h"
#include "control/snapshot.h"
#include "stats/processes/processes.h"
#include "support/support.h"

namespace {

// The cmdline file of these arguments: each one ended by a NUL.
std::string argv_file(std::initializer_list<std::string> args) {
    std::string file;
    for (const std::string &a : args)
        file.append(a).push_back('\0');
    return file;
}

// A data root whose processes have these cmdline files (and a stat file
// each, naming the process "p").
void processes(temp_root &root, const std::vector<std::pair<int, std::string>> &cmdlines) {
    for (auto &[pid, cmdline] : cmdlines) {
        std::string dir = "/proc/" + std::to_string(pid);
        root.write(dir + "/cmdline", cmdline);
        root.write(dir + "/stat", std::to_string(pid) + " (p) S 1 1 1 0 -1 0\n");
    }
}

class Args : public ::testing::Test {
  protected:
    void SetUp() override {
        args_reset();
        settings_reset();
        loop = 3;
    }
    void TearDown() override { args_reset(); }
    // What args_output wrote for these calls.
    std::string output(const std::vector<int> &pids) {
        record_capture rec;
        for (int pid : pids)
            args_output(pid, loop, "prog");
        return rec.text();
    }
    // A process's command line as `ps -o args=` shows it in a locale ("" for
    // the environment's), with the cut and the blank zolt takes off; empty
    // when ps shows nothing.
    static std::string ps_args(int pid, const char *locale = "") {
        char cmd[128];
        snprintf(cmd, sizeof(cmd), "%s%s ps -o args= -p %d", *locale ? "LC_ALL=" : "", locale, pid);
        return ps_text(cmd)[0];
    }
    // The text of a command's output lines, each cut and trimmed as zolt does.
    static std::vector<std::string> ps_text(const char *cmd) {
        std::vector<std::string> lines;
        FILE *f = popen(cmd, "r");
        std::string line;
        for (int c; f && (c = getc(f)) != EOF;) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            if (line.size() > 4095) line.resize(4095);
            if (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
            line.clear();
        }
        if (f) pclose(f);
        if (lines.empty()) lines.push_back("");
        return lines;
    }
    // A child that waits until the object goes: under an emulator only another
    // process shows ps's view, the process's own /proc being the emulated one.
    struct waiting_child {
        pid_t pid;
        int fd;
        waiting_child() {
            int p[2];
            if (pipe(p) != 0) abort();
            pid = fork();
            if (pid == 0) {
                close(p[1]);
                char c;
                while (read(p[0], &c, 1) > 0) {
                }
                _exit(0);
            }
            close(p[0]);
            fd = p[1];
        }
        ~waiting_child() {
            close(fd);
            waitpid(pid, nullptr, 0);
        }
    };
};

TEST_F(Args, LoadAndLookUp) {
    {
        temp_root root;
        processes(root, {{1, argv_file({"/sbin/init", "splash "})},
                         {812, ""},
                         {99999, argv_file({"x"})},
                         {813, argv_file({" "})},
                         {4194303, argv_file({"sleep", "60"})}});
        root.write("/proc/812/stat", "812 (kthreadd) S 0 0 0 0 -1 2129984\n");
        args_load();
        EXPECT_STREQ(args_lookup(1, "init"), "/sbin/init splash");
        EXPECT_STREQ(args_lookup(812, "kthreadd"), "[kthreadd]");
        EXPECT_STREQ(args_lookup(99999, "x"), "x");
        EXPECT_STREQ(args_lookup(813, "short"), ""); // a command line of one blank
        EXPECT_STREQ(args_lookup(4194303, "sleep"), "sleep 60");
        EXPECT_STREQ(args_lookup(4242, "bash"), "bash");
    }
    // No processes: an empty table.
    temp_root empty;
    args_load();
    EXPECT_STREQ(args_lookup(1, "init"), "init");
}

TEST_F(Args, LoadingAgainReplacesTheSnapshot) {
    // Loaded from this machine: a process is there as ps shows it.
    waiting_child child;
    args_load();
    EXPECT_EQ(args_lookup(child.pid, "zolt_unit"), ps_args(child.pid));
    int entries = 0;
    while (arglist[entries].pid > 0)
        entries++;
    ASSERT_GT(entries, 3);
    // A second snapshot of fewer processes: the rest are released, and the
    // first released entry ends every look-up.
    temp_root root;
    processes(root, {{500, argv_file({"five", "hundred"})}});
    args_load();
    EXPECT_EQ(arglist[1].pid, -1);
    EXPECT_EQ(arglist[1].args, nullptr);
    EXPECT_STREQ(args_lookup(500, "x"), "five hundred");
    EXPECT_STREQ(args_lookup(child.pid, "zolt_unit"), "zolt_unit");
}

TEST_F(Args, LongCommandLineIsCutAt4095) {
    temp_root root;
    processes(root, {{700, std::string(4200, 'a') + " 1 forged"}, {701, "next"}});
    args_load();
    EXPECT_EQ(args_lookup(700, ""), std::string(4095, 'a'));
    EXPECT_STREQ(args_lookup(1, "init"), "init");
    EXPECT_STREQ(args_lookup(701, ""), "next");
}

TEST_F(Args, TableHoldsAtMost8192) {
    temp_root root;
    std::vector<std::pair<int, std::string>> procs;
    auto name = [](int i) { return std::string(1, 'c').append(std::to_string(i)); };
    for (int i = 1; i <= 8200; i++)
        procs.push_back({i, name(i)});
    processes(root, procs);
    args_load();
    // The first 8192 in the directory's order (a fixture's need not be by pid).
    int found = 0;
    for (int i = 1; i <= 8200; i++) {
        std::string want = name(i);
        const char *got = args_lookup(i, "none");
        if (want == got)
            found++;
        else
            EXPECT_STREQ(got, "none");
    }
    EXPECT_EQ(found, 8192);
}

TEST_F(Args, OutputOncePerProcess) {
    waiting_child child;
    int me = child.pid;
    char want[64];
    snprintf(want, sizeof(want), "UARG,T0003,%07d,prog,", me);
    EXPECT_EQ(output({me, me, 0}),
              "UARG,+Time,PID,ProgName,FullCommand\n" + std::string(want) + ps_args(me) + "\n");
    EXPECT_EQ(arglist[0].pid, me);
    // The header only before the first line of the run.
    EXPECT_EQ(output({me}), "");
}

TEST_F(Args, EndedProcessIsNotRemembered) {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(output({child}), "");
    EXPECT_EQ(arglist[0].pid, 0);
}

TEST_F(Args, LastEntryIsSharedWhenTheOthersAreTaken) {
    waiting_child child;
    int me = child.pid;
    // 8190 taken: the 8191st entry is the last slot searched, and is found again.
    for (int i = 0; i < 8190; i++)
        arglist[i].pid = 1000000 + i;
    EXPECT_NE(output({me}), "");
    EXPECT_EQ(arglist[8190].pid, me);
    EXPECT_EQ(output({me}), "");
    // All 8191 searched entries taken: the last entry is used, and as it is
    // not searched the process is recorded each time it appears.
    arglist[8190].pid = 2000000;
    EXPECT_NE(output({me}), "");
    EXPECT_EQ(arglist[8191].pid, me);
    std::string again = output({me});
    EXPECT_NE(again, "");
    EXPECT_EQ(again.find("UARG,+Time"), std::string::npos);
}

} // namespace
