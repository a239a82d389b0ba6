#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno> // program_invocation_name
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "control/reset.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "stats/processes/processes.h"
#include "support/support.h"

namespace {

// The cmdline file of these arguments: each one ended by a NUL.
std::string argv_file(std::initializer_list<std::string> args) {
    std::string file;
    for (const std::string &a : args) file.append(a).push_back('\0');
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
        zolt_reset();
        loop = 3;
    }
    void TearDown() override { zolt_reset(); }
    // The UARG lines of these processes recorded in this order.
    std::string output(const std::vector<int> &pids) {
        record_capture rec;
        std::string text;
        for (int pid : pids)
            if (args_fetch(pid, text)) args_record(pid, "prog", text);
        return rec.text();
    }
    // A process's command line as `ps -o args=` shows it in a locale ("" for
    // the environment's), with the cut and the blank zolt takes off; empty
    // when ps shows nothing.
    static std::string one_ps(int pid, const char *locale) {
        char cmd[128];
        snprintf(cmd, sizeof(cmd), "%s%s ps -o args= -p %d", *locale ? "LC_ALL=" : "", locale, pid);
        return cmd;
    }
    static std::string ps_args(int pid, const char *locale = "") {
        return ps_text(one_ps(pid, locale).c_str())[0];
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
                while (read(p[0], &c, 1) > 0) {}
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
    while (arglist[entries].pid > 0) entries++;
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
    for (int i = 1; i <= 8200; i++) procs.push_back({i, name(i)});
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
    for (int i = 0; i < 8190; i++) arglist[i].pid = 1000000 + i;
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

// What ps showed for these files, in the C locale and in a UTF-8 one.
TEST_F(Args, ShownAsPsShowsIt) {
    const std::string nul(1, '\0'), zombie_stat = "9 (a\tb) Z 1 9 9 0 -1 4228108\n";
    struct {
        std::string cmdline, stat; // stat "" for the usual one
        const char *c, *utf8;
    } const cases[] = {
        {argv_file({"a", "", "", "b"}), "", "a   b", "a   b"},             // a run of NULs
        {argv_file({"a\tb"}), "", "a.b", "a?b"},                           // a tab
        {argv_file({"\x1b]2;PWNED\x07"}), "", ".]2;PWNED.", "?]2;PWNED?"}, // ESC and BEL
        {argv_file({"caf\xc3\xa9", "\xe4\xb8\x80"}), "", "caf?? ???", "caf\xc3\xa9 \xe4\xb8\x80"},
        {argv_file({"\xe2\x80\xa8x"}), "", "???x", "?x"},   // a character not printable
        {argv_file({"\xed\xa0\x80x"}), "", "???x", "???x"}, // a broken sequence
        {argv_file({"\xff", "caf\xc3\xa9\t"}), "", "? caf??.", "? caf??."},   // the rest by bytes
        {argv_file({"\xe4\xb8\x80", "\xc3"}), "", "??? ?", "\xe4\xb8\x80 ?"}, // cut at the end
        {argv_file({"a\nb"}), "", "a b", "a b"}, // a line end as a blank
        {"", "2 (kthreadd) S 0 0 0 0 -1 2129984\n", "[kthreadd]", "[kthreadd]"},
        {"", "3 (kworker/0:1H-kblockd) I 2 0\n", "[kworker/0:1H-kblockd]",
         "[kworker/0:1H-kblockd]"},
        {"", zombie_stat, "[a.b] <defunct>", "[a?b] <defunct>"},
        {"sshd: user [priv]", "", "sshd: user [priv]", "sshd: user [priv]"}, // no NUL at the end
        {"sshd: user [priv]" + std::string(40, '\0'), "", "sshd: user [priv]", "sshd: user [priv]"},
        {nul + nul, "", "?", "?"},               // only empty arguments
        {argv_file({"a b "}), "", "a b", "a b"}, // one trailing blank goes
        {argv_file({"a b", ""}), "", "a b", "a b"},
        {argv_file({"a b  "}), "", "a b ", "a b "},
        {argv_file({" "}), "", "", ""},
    };
    locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    temp_root root;
    for (auto &c : cases) {
        root.write("/proc/9/cmdline", c.cmdline);
        root.write("/proc/9/stat", c.stat.empty() ? "9 (p) S 1 9 9 0 -1 0\n" : c.stat);
        std::string text;
        EXPECT_TRUE(args_read(9, text, nullptr));
        EXPECT_EQ(text, c.c) << "C locale: " << c.cmdline;
        if (!utf8) continue;
        EXPECT_TRUE(args_read(9, text, utf8));
        EXPECT_EQ(text, c.utf8) << "UTF-8: " << c.cmdline;
    }
    if (utf8) freelocale(utf8);
    // Long lines are cut at 4095 bytes, and then lose one trailing blank.
    std::string text;
    root.write("/proc/9/cmdline", std::string(5000, 'x'));
    EXPECT_TRUE(args_read(9, text, nullptr));
    EXPECT_EQ(text, std::string(4095, 'x'));
    root.write("/proc/9/cmdline", argv_file({std::string(4094, 'x'), "y"}));
    EXPECT_TRUE(args_read(9, text, nullptr));
    EXPECT_EQ(text, std::string(4094, 'x'));
    // Nothing for a process that has gone: no cmdline, or an empty one and no stat.
    root.write("/proc/9/cmdline", "");
    root.remove("/proc/9/stat");
    EXPECT_FALSE(args_read(9, text, nullptr));
    root.remove("/proc/9");
    EXPECT_FALSE(args_read(9, text, nullptr));
}

TEST_F(Args, RecordedFromTheDataRoot) {
    temp_root root;
    processes(root, {{4100, "sshd: user [priv]"}, {4101, argv_file({"a", "", "b,c", ""})}});
    EXPECT_EQ(output({4100, 4101, 4102}), "UARG,+Time,PID,ProgName,FullCommand\n"
                                          "UARG,T0003,0004100,prog,sshd: user [priv]\n"
                                          "UARG,T0003,0004101,prog,a  b,c\n"
                                          "");
    EXPECT_EQ(arglist[2].pid, 0); // 4102 is not there
}

// Processes with odd command lines, ended when the object goes: arguments with
// control bytes, UTF-8 and broken bytes and empty ones; only an empty
// argument; a title written over the arguments without an ending NUL; a
// zombie whose name has control bytes.
struct odd_processes {
    std::vector<pid_t> pids;
    int fd = -1;
    odd_processes() {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0) abort();
        fd = p[1];
        start(p[0], {"sh", "-c", "read x", "a\tb", "\x1b]2;PWNED\x07", "caf\xc3\xa9", "\xff\xfe",
                     "", "", "end"});
        start(p[0], {""}); // reads commands from the pipe
        start(p[0], {}, [] { retitle("sshd: user [priv]"); });
        start(-1, {}, [] {
            prctl(PR_SET_NAME, "\t\x1b]2;\xc3\xa9", 0, 0, 0);
            _exit(0);
        });
        close(p[0]);
        settle();
    }
    // Waits until every child shows what it is to show (started its shell,
    // retitled itself or ended), however long a loaded machine takes: until
    // then its command line is still this program's.
    void settle() {
        std::string self = read_file("/proc/self/cmdline");
        for (pid_t pid : pids) {
            std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
            for (int i = 0; i < 6000 && read_file(path) == self; i++) usleep(5000);
        }
    }
    ~odd_processes() {
        close(fd);
        for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    }
    // A child that runs /bin/sh with these arguments, or (none) runs `in_child`
    // and waits for the pipe to close.
    void start(int in, std::vector<const char *> argv, void (*in_child)() = nullptr) {
        pid_t pid = fork();
        if (pid == 0) {
            close(fd); // the pipe ends when the object goes
            if (in >= 0) dup2(in, 0);
            if (!argv.empty()) {
                argv.push_back(nullptr);
                execv("/bin/sh", const_cast<char *const *>(argv.data()));
                _exit(127);
            }
            in_child();
            char c;
            while (read(0, &c, 1) > 0) {}
            _exit(0);
        }
        pids.push_back(pid);
    }
    // Writes the title over the whole argument area, as setproctitle does,
    // leaving no NUL at its end.
    static void retitle(const char *title) {
        std::string stat = read_file("/proc/self/stat");
        const char *f = strrchr(stat.c_str(), ')');
        unsigned long start = 0, end = 0;
        for (int field = 2; f && field < 48; field++) f = strchr(f + 1, ' ');
        if (!f || sscanf(f + 1, "%lu %lu", &start, &end) != 2 || end <= start) return;
        // Under an emulator the kernel's figures are the host's addresses, not
        // this program's: its argument area starts where its argv[0] does.
        if (start != reinterpret_cast<unsigned long>(program_invocation_name)) return;
        char *area = reinterpret_cast<char *>(start);
        size_t room = end - start, len = std::min(strlen(title), room);
        memset(area, ' ', room);
        memcpy(area, title, len);
    }
};

// The command line of every process of this machine is the text ps shows for
// it, in the environment's locale, the C locale and a UTF-8 one.
TEST_F(Args, EveryProcessAsPsShowsIt) {
    // The odd processes retitle themselves through their own /proc entries,
    // which an emulator gives as its own (the cross-check sets this).
    const char *emulated = getenv("ZOLT_EMULATED");
    if (emulated && *emulated) GTEST_SKIP() << "under an emulator";
    odd_processes odd;
    locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    struct {
        const char *name;
        locale_t locale;
    } const rounds[] = {{"", args_charset()}, {"C", nullptr}, {"C.UTF-8", utf8}};
    for (auto &r : rounds) {
        if (strcmp(r.name, "C.UTF-8") == 0 && !utf8) continue; // no UTF-8 locale here
        std::map<int, std::string> before;
        DIR *d = opendir("/proc");
        ASSERT_NE(d, nullptr);
        std::string text;
        while (const dirent *e = readdir(d))
            if (isnumbers(e->d_name) && args_read(atoi(e->d_name), text, r.locale))
                before[atoi(e->d_name)] = text;
        closedir(d);
        char cmd[128];
        snprintf(cmd, sizeof(cmd), "%s%s ps -e -o pid=,args=", *r.name ? "LC_ALL=" : "", r.name);
        int compared = 0;
        for (const std::string &line : ps_text(cmd)) {
            char *rest;
            int pid = static_cast<int>(strtol(line.c_str(), &rest, 10));
            // A process that ended, started or changed meanwhile is skipped.
            if (!before.count(pid) || !args_read(pid, text, r.locale) || text != before[pid])
                continue;
            std::string shown = *rest ? rest + 1 : rest;
            // A kernel worker renames itself many times a second and can show
            // ps another name than zolt a moment apart: both are asked again.
            bool gone = false;
            for (int again = 0; again < 5 && text != shown && !gone; again++) {
                std::vector<std::string> now = ps_text(one_ps(pid, r.name).c_str());
                gone = now.empty() || !args_read(pid, text, r.locale);
                if (!gone) shown = now[0];
            }
            if (gone) continue;
            EXPECT_EQ(text, shown) << "pid " << pid << " locale " << r.name;
            compared++;
        }
        EXPECT_GT(compared, 0) << r.name;
        // The odd ones are all there, and equal what ps shows for them alone.
        for (pid_t pid : odd.pids) {
            ASSERT_TRUE(args_read(pid, text, r.locale)) << pid;
            EXPECT_EQ(text, ps_args(pid, r.name)) << "pid " << pid << " locale " << r.name;
        }
    }
    if (utf8) freelocale(utf8);
}

} // namespace
