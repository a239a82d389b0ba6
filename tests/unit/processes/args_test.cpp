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

void load(const std::string &text) {
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    ASSERT_NE(f, nullptr);
    args_release();
    args_load_from(f);
    fclose(f);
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
    // This process's command line as ps shows it.
    // This process's command line as the system shows it to ps (under an
    // emulator that is the emulator's command line, which /proc/self hides).
    static std::string own_command() {
        char cmd[64];
        snprintf(cmd, sizeof(cmd), "ps -o args= -p %d", static_cast<int>(getpid()));
        FILE *f = popen(cmd, "r");
        std::string c;
        char buf[4096];
        while (f && fgets(buf, sizeof(buf), f)) c += buf;
        if (f) pclose(f);
        while (!c.empty() && (c.back() == '\n' || c.back() == ' '))
            c.pop_back();
        return c;
    }
};

TEST_F(Args, Trim) {
    struct {
        const char *in, *want;
    } const cases[] = {{"a b \n", "a b"},
                       {"a b  \n", "a b "},
                       {"a b\n", "a b"},
                       {"\n", ""},
                       {"", ""},
                       {" \n", ""},
                       {"cut at the buffer", "cut at the buffer"}};
    for (auto &c : cases) {
        char buf[64];
        snprintf(buf, sizeof(buf), "%s", c.in);
        args_trim(buf);
        EXPECT_STREQ(buf, c.want) << '"' << c.in << '"';
    }
}

TEST_F(Args, LoadAndLookUp) {
    load("  PID COMMAND\n    1 /sbin/init splash \n  812 [kthreadd]\n99999 x\n  813\n");
    EXPECT_STREQ(args_lookup(1, "init"), "/sbin/init splash");
    EXPECT_STREQ(args_lookup(812, "kthreadd"), "[kthreadd]");
    EXPECT_STREQ(args_lookup(99999, "x"), "x");
    EXPECT_STREQ(args_lookup(813, "short"), ""); // a line without a command
    EXPECT_STREQ(args_lookup(4242, "bash"), "bash");
    // Wider process ids (a larger pid_max) move the command to the right.
    load("    PID COMMAND\n      1 /sbin/init\n4194303 sleep 60\n");
    EXPECT_STREQ(args_lookup(1, "init"), "/sbin/init");
    EXPECT_STREQ(args_lookup(4194303, "sleep"), "sleep 60");
    // Only a heading, or nothing: an empty table.
    load("  PID COMMAND\n");
    EXPECT_STREQ(args_lookup(1, "init"), "init");
    load("");
    EXPECT_STREQ(args_lookup(1, "init"), "init");
}

TEST_F(Args, LoadingAgainReplacesTheSnapshot) {
    // Loaded through ps: this process is there with its command line.
    args_load();
    EXPECT_EQ(args_lookup(getpid(), "zolt_unit"), own_command());
    int entries = 0;
    while (arglist[entries].pid > 0)
        entries++;
    ASSERT_GT(entries, 3);
    // A second snapshot of fewer processes: the rest are released, and the
    // first released entry ends every look-up.
    args_load();
    load("  PID COMMAND\n  500 five hundred\n");
    EXPECT_EQ(arglist[1].pid, -1);
    EXPECT_EQ(arglist[1].args, nullptr);
    EXPECT_STREQ(args_lookup(500, "x"), "five hundred");
    EXPECT_STREQ(args_lookup(getpid(), "zolt_unit"), "zolt_unit");
}

TEST_F(Args, LongLineIsNotTakenForAnotherProcess) {
    std::string text = "  PID COMMAND\n  700 " + std::string(4200, 'a') + " 1 forged\n  701 next\n";
    load(text);
    EXPECT_EQ(strlen(args_lookup(700, "")), 4095u - 6);
    EXPECT_STREQ(args_lookup(1, "init"), "init");
    EXPECT_STREQ(args_lookup(701, ""), "next");
}

TEST_F(Args, TableHoldsAtMost8192) {
    std::string text = "  PID COMMAND\n";
    for (int i = 1; i <= 8200; i++)
        text += std::to_string(i) + " c" + std::to_string(i) + "\n";
    load(text);
    EXPECT_STREQ(args_lookup(8192, ""), "c8192");
    EXPECT_STREQ(args_lookup(8193, "none"), "none");
}

TEST_F(Args, OutputOncePerProcess) {
    int me = getpid();
    char want[64];
    snprintf(want, sizeof(want), "UARG,T0003,%07d,prog,", me);
    EXPECT_EQ(output({me, me, 0}),
              "UARG,+Time,PID,ProgName,FullCommand\n" + std::string(want) + own_command() + "\n");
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
    int me = getpid();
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
