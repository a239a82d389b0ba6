#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/kernel_file.h"
#include "kernel/proc_cache.h"
#include "stats/processes/processes.h"
#include "support/support.h"

namespace {

// The record starts zeroed, so a field the parser does not reach reads as 0 and not as leftover
// memory. The result is copied out just for callers that pass r.
procsinfo parse(const std::string &text, stat_result *r = nullptr) {
    procsinfo pi{};
    stat_result got = stat_parse(text.c_str(), pi);
    if (r) *r = got;
    return pi;
}

TEST(StatParse, FixtureProcesses) {
    struct {
        const char *pid, *comm;
        char state;
        int ppid, pgrp;
        unsigned long long utime, stime, vsize;
        long long pri, nice, rss;
        int cpu;
    } const cases[] = {
        // A name with a blank keeps its first word.
        {"27984", "my", 'S', 1, 27977, 0, 0, 2985984, 20, 0, 415, 12},
        // ") " inside the name: the fields start after the last one.
        {"27985", "bad", 'S', 1, 27977, 0, 0, 2985984, 20, 0, 402, 11},
        {"11", "kworker/0:1-cgroup_pidlist_destroy", 'I', 2, 0, 0, 4, 0, 20, 0, 0, 0},
        {"120", "kworker/u61:0", 'I', 2, 0, 0, 0, 0, 0, -20, 0, 0},
        {"18", "migration/0", 'S', 2, 0, 1, 0, 0, -100, 0, 0, 0},
        {"27987", "sleep", 'Z', 27986, 27977, 0, 0, 0, 20, 0, 0, 12},
        {"27989", "sh", 'R', 1, 27977, 787, 0, 2650112, 20, 0, 414, 14},
        {"9430", "stopme", 'T', 9410, 9410, 0, 0, 2985984, 20, 0, 417, 13},
        // Blanks and parentheses in the name, and a line with ") )".
        {"1020", "(a", 'R', 28378, 1020, 0, 0, 10395648, 20, 0, 155, 5},
        // The 39 fields of a 2.4 kernel, 32-bit values.
        {"1053", "bash", 'S', 1052, 1053, 1, 0, 2244608, 15, 0, 316, 0},
    };
    for (auto &c : cases) {
        stat_result r;
        procsinfo pi = parse(fixture(std::string("procs/") + c.pid + "/stat"), &r);
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(r.fault, STAT_OK);
        EXPECT_EQ(pi.pi_pid, atoi(c.pid));
        EXPECT_STREQ(pi.pi_comm, c.comm);
        EXPECT_EQ(pi.pi_state, c.state);
        EXPECT_EQ(pi.pi_ppid, c.ppid);
        EXPECT_EQ(pi.pi_pgrp, c.pgrp);
        EXPECT_EQ(pi.pi_utime, c.utime);
        EXPECT_EQ(pi.pi_stime, c.stime);
        EXPECT_EQ(pi.pi_vsize, c.vsize);
        EXPECT_EQ(pi.pi_pri, c.pri);
        EXPECT_EQ(pi.pi_nice, c.nice);
        EXPECT_EQ(pi.pi_rss, c.rss);
        EXPECT_EQ(pi.pi_cpu, c.cpu);
    }
}

// Apart from the pid, the size of each number is its position in the line, counting the pid as 1:
// the state is third, so the parent is 4 and the processor 39. The minus signs check that a sign
// survives in fields that can carry one. The trailing 40 and 41 have no place in the lists below
// and must not disturb the scan.
TEST(StatParse, EveryFieldInOrder) {
    // Each field its own value, so a field read into the wrong place shows.
    procsinfo pi =
        parse("7 (x) D 4 5 6 -7 -8 9 10 11 12 13 14 15 -16 -17 -18 -19 20 21 22 23 -24 25 26 "
              "27 28 29 30 31 32 33 34 35 36 37 38 39 40 41");
    EXPECT_EQ(pi.pi_state, 'D');
    // Widening to long long lets signed and unsigned fields share one vector, so a single
    // comparison covers all 36 values. The order here is the order of the line, not necessarily
    // that of the struct.
    std::vector<long long> got = {pi.pi_ppid,
                                  pi.pi_pgrp,
                                  pi.pi_session,
                                  pi.pi_tty_nr,
                                  pi.pi_tty_pgrp,
                                  static_cast<long long>(pi.pi_flags),
                                  static_cast<long long>(pi.pi_minflt),
                                  static_cast<long long>(pi.pi_cmin_flt),
                                  static_cast<long long>(pi.pi_majflt),
                                  static_cast<long long>(pi.pi_cmaj_flt),
                                  static_cast<long long>(pi.pi_utime),
                                  static_cast<long long>(pi.pi_stime),
                                  pi.pi_cutime,
                                  pi.pi_cstime,
                                  pi.pi_pri,
                                  pi.pi_nice,
                                  pi.junk,
                                  pi.pi_it_real_value,
                                  static_cast<long long>(pi.pi_start_time),
                                  static_cast<long long>(pi.pi_vsize),
                                  pi.pi_rss,
                                  static_cast<long long>(pi.pi_rlim_cur),
                                  static_cast<long long>(pi.pi_start_code),
                                  static_cast<long long>(pi.pi_end_code),
                                  static_cast<long long>(pi.pi_start_stack),
                                  static_cast<long long>(pi.pi_esp),
                                  static_cast<long long>(pi.pi_eip),
                                  static_cast<long long>(pi.pi_pending_signal),
                                  static_cast<long long>(pi.pi_blocked_sig),
                                  static_cast<long long>(pi.pi_sigign),
                                  static_cast<long long>(pi.pi_sigcatch),
                                  static_cast<long long>(pi.pi_wchan),
                                  static_cast<long long>(pi.pi_nswap),
                                  static_cast<long long>(pi.pi_cnswap),
                                  pi.pi_exit_signal,
                                  pi.pi_cpu};
    std::vector<long long> want = {4,   5,   6,   -7,  -8, 9,  10, 11, 12,  13, 14, 15,
                                   -16, -17, -18, -19, 20, 21, 22, 23, -24, 25, 26, 27,
                                   28,  29,  30,  31,  32, 33, 34, 35, 36,  37, 38, 39};
    EXPECT_EQ(got, want);
}

TEST(StatParse, NamesThatTryToMoveTheFields) {
    const std::string tail =
        " 1 2 3 0 -1 0 0 0 0 0 5 6 0 0 20 0 1 0 9 100 7 0 0 0 0 0 0 0 0 0 0 0 0 0 17 3";
    struct {
        const char *line, *comm;
        char state;
        int ppid;
        unsigned long long utime;
    } const cases[] = {
        {"42 (evil) Z 99 1 1 0 -1 0 0 0 0 0 99999 99999 x) S", "evil", 'S', 1, 5},
        {"42 (a) ) ) R", "a", 'R', 1, 5},
        {"42 (plain) S", "plain", 'S', 1, 5},
    };
    for (auto &c : cases) {
        stat_result r;
        procsinfo pi = parse(c.line + tail, &r);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(r.fault, STAT_OK);
        EXPECT_STREQ(pi.pi_comm, c.comm);
        EXPECT_EQ(pi.pi_state, c.state);
        EXPECT_EQ(pi.pi_ppid, c.ppid);
        EXPECT_EQ(pi.pi_utime, c.utime);
    }
}

// The fault tells which stage gave up and scanned how many items that stage had converted. "abc"
// yields no pid, so 0, while "12 " yields the pid but no name, so 1. "12 (sh)S 1 2" has a closing
// parenthesis without the blank that must follow it, so the end of the name is not found. The
// fixture line cut before its utime of 787 leaves the state and ten numbers, hence 11.
TEST(StatParse, BrokenLines) {
    std::string whole = fixture("procs/27989/stat");
    struct {
        std::string line;
        stat_fault fault;
        int scanned;
    } const cases[] = {
        {"", STAT_NO_NAME, -1},
        {"abc (x) S 1", STAT_NO_NAME, 0},
        {"12 ", STAT_NO_NAME, 1},
        {"12 (sh", STAT_NO_END, 0},
        {"12 (sh)S 1 2", STAT_NO_END, 0},
        // Cut in the middle of the fields (the read is 1023 bytes at most).
        {whole.substr(0, whole.find(" 787 ")), STAT_FIELDS, 11},
        {"12 (sh) S x", STAT_FIELDS, 1},
    };
    for (auto &c : cases) {
        stat_result r;
        parse(c.line, &r);
        EXPECT_EQ(r.fault, c.fault) << c.line;
        EXPECT_EQ(r.scanned, c.scanned) << c.line;
    }
}

// The stored name is limited to 63 characters and a terminator. The state is checked as well,
// because the fields after an overlong name must still be found where the name really ends, not
// where the copy was cut.
TEST(StatParse, LongNameIsCutToTheRecord) {
    std::string name(200, 'n');
    procsinfo pi = parse("5 (" + name +
                         ") S 1 2 3 0 -1 0 0 0 0 0 5 6 0 0 20 0 1 0 9 100 7 0 0 0 0 0 0 0 0 "
                         "0 0 0 0 0 17 3");
    EXPECT_EQ(std::string(pi.pi_comm), std::string(63, 'n'));
    EXPECT_EQ(pi.pi_state, 'S');
}

// What a 64-bit kernel gives a 32-bit program: faults, ticks, the start time
// and sizes past 2^32, read whole on every build.
TEST(StatParse, CountersPastTwoToTheThirtyTwo) {
    procsinfo pi = parse("7 (big) S 1 7 7 0 -1 0 4294967296 5 6000000000 7 5000000000 4294967297 "
                         "-4294967296 3 20 0 1 0 8000000000 8589934592 4294967300 0 0 0 0 0 0 0 "
                         "0 0 0 0 0 0 17 3");
    std::vector<unsigned long long> got = {pi.pi_minflt, pi.pi_majflt,     pi.pi_utime,
                                           pi.pi_stime,  pi.pi_start_time, pi.pi_vsize};
    EXPECT_EQ(got, (std::vector<unsigned long long>{4294967296ULL, 6000000000ULL, 5000000000ULL,
                                                    4294967297ULL, 8000000000ULL, 8589934592ULL}));
    EXPECT_EQ(pi.pi_cutime, -4294967296LL);
    EXPECT_EQ(pi.pi_rss, 4294967300LL);
}

TEST(StatmParse, FixtureAndShortLines) {
    procsinfo pi{};
    EXPECT_EQ(statm_parse(fixture("procs/27984/statm").c_str(), pi), 7);
    std::vector<unsigned long long> got = {pi.statm_size, pi.statm_resident, pi.statm_share,
                                           pi.statm_trs,  pi.statm_drs,      pi.statm_lrs,
                                           pi.statm_dt};
    EXPECT_EQ(got, (std::vector<unsigned long long>{729, 472, 445, 5, 0, 89, 0}));
    EXPECT_EQ(statm_parse("1 2 3", pi), 3);
    EXPECT_EQ(statm_parse("", pi), -1);
}

// Success needs both counters: the second text has read_bytes but no write_bytes and gives 0. The
// last line of the first text also contains the words "write_bytes: 0", so a plain substring
// search that kept the last hit would replace 8192 by 0.
TEST(IoParse, ReadAndWriteBytes) {
    unsigned long long r = 0, w = 0;
    EXPECT_EQ(io_parse("rchar: 6976\nwchar: 10\nsyscr: 10\nsyscw: 0\nread_bytes: 4096\n"
                       "write_bytes: 8192\ncancelled_write_bytes: 0\n",
                       r, w),
              1);
    EXPECT_EQ(r, 4096u);
    EXPECT_EQ(w, 8192u);
    EXPECT_EQ(io_parse("rchar: 6976\nwchar: 10\nread_bytes: 1\n", r, w), 0);
    EXPECT_EQ(io_parse("", r, w), 0);
}

TEST(IsNumbers, Names) {
    struct {
        const char *s;
        int want;
    } const cases[] = {{"", 1},   {"0", 1},  {"27984", 1}, {"self", 0}, {"net", 0},
                       {"1a", 0}, {"a1", 0}, {"-1", 0},    {"1 ", 0}};
    for (auto &c : cases) EXPECT_EQ(isnumbers(c.s), c.want) << '"' << c.s << '"';
}

TEST(GetState, Words) {
    struct {
        char n;
        const char *want;
    } const cases[] = {{'D', "DiskSleep"}, {'R', "Running  "}, {'S', "Sleeping "},
                       {'T', "Traced   "}, {'W', "Paging   "}, {'Z', "Zombie   "},
                       {'X', "88"},        {'I', "73"}};
    for (auto &c : cases) EXPECT_STREQ(get_state(c.n), c.want) << c.n;
}

// A /proc made of the process fixtures, with entries that are not processes.
class ProcTree : public ::testing::Test {
  protected:
    temp_root root{"zolt-procs"};
    // The tables are globals shared with the rest of the test program, so their former values are
    // kept here for TearDown.
    data *saved_p = nullptr, *saved_q = nullptr;
    topper *saved_topper = nullptr;
    int saved_topper_size = 0;

    void SetUp() override {
        std::filesystem::copy(ZOLT_FIXTURES "/procs", root.path("/proc"),
                              std::filesystem::copy_options::recursive);
        // A directory without digits, one with a letter, a numbered file.
        for (const char *d : {"/proc/self", "/proc/net", "/proc/1a"}) root.make_dir(d);
        root.write("/proc/777", "");
        saved_p = p;
        saved_q = q;
        saved_topper = topper_table;
        saved_topper_size = cfg.topper_size;
        p = &database[0];
        q = &database[1];
        table(p, 2);
        table(q, 2);
        cfg.topper_size = 200;
        topper_table = static_cast<topper *>(calloc(200, sizeof(topper)));
        cfg.show_topmode = top_perf;
    }
    void TearDown() override {
        free(p->procs);
        free(q->procs);
        p->procs = q->procs = nullptr;
        free(topper_table);
        topper_table = saved_topper;
        cfg.topper_size = saved_topper_size;
        p = saved_p;
        q = saved_q;
        cfg.show_topmode = top_basic;
    }
    static void table(data *d, int n) {
        d->procs = static_cast<procsinfo *>(calloc(static_cast<size_t>(n), sizeof(procsinfo)));
        d->nprocs = n;
    }
    // More processes: copies of the busy loop under the given pids.
    void add_processes(int from, int count) {
        const std::string stat = read_file(root.path("/proc/27989/stat"));
        const std::string statm = read_file(root.path("/proc/27989/statm"));
        const std::string pid = "27989 ";
        ASSERT_EQ(stat.rfind(pid, 0), 0u) << stat;
        for (int i = from; i < from + count; i++) {
            std::string dir = "/proc/" + std::to_string(i);
            root.write(dir + "/stat", std::to_string(i) + " " + stat.substr(pid.size()));
            root.write(dir + "/statm", statm);
        }
    }
    std::vector<int> pids_read(int n) {
        std::vector<int> v;
        for (int i = 0; i < n; i++) v.push_back(p->procs[i].pi_pid);
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(ProcTree, CountsAndReadsOnlyProcesses) {
    EXPECT_EQ(getprocs(0), 13);
    procs_grow(p, 13);
    int n = getprocs(1);
    // 1020 and 1053 have no statm file.
    EXPECT_EQ(n, 11);
    EXPECT_EQ(pids_read(n),
              (std::vector<int>{2, 11, 15, 18, 120, 9430, 27984, 27985, 27986, 27987, 27989}));
    EXPECT_TRUE(kernel_failures_take().empty()); // a process gone is no news
}

TEST_F(ProcTree, ReadsOneProcess) {
    ASSERT_EQ(proc_procsinfo(27984, 1), 1);
    const procsinfo &pi = p->procs[1];
    EXPECT_STREQ(pi.pi_comm, "my");
    EXPECT_EQ(pi.statm_resident, 472u);
    EXPECT_EQ(pi.io_ok, 0); // mode 3 reads no io file
    EXPECT_EQ(proc_procsinfo(4242, 0), 0);
    EXPECT_TRUE(kernel_failures_take().empty()); // a process gone is no news
    // No record past the table's capacity.
    EXPECT_EQ(proc_procsinfo(27984, 2), 0);
    EXPECT_EQ(proc_procsinfo(27984, -1), 0);
}

TEST_F(ProcTree, IoFileReadInModeFiveOnly) {
    FILE *f = fopen(root.path("/proc/27989/io").c_str(), "w");
    fputs("rchar: 1\nwchar: 2\nsyscr: 3\nsyscw: 4\nread_bytes: 4096\nwrite_bytes: 512\n", f);
    fclose(f);
    cfg.show_topmode = top_io;
    ASSERT_EQ(proc_procsinfo(27989, 0), 1);
    EXPECT_EQ(p->procs[0].io_ok, 1);
    EXPECT_EQ(p->procs[0].io_read_bytes, 4096u);
    EXPECT_EQ(p->procs[0].io_write_bytes, 512u);
    // Without an io file the process is still read, with no I/O.
    ASSERT_EQ(proc_procsinfo(27984, 1), 1);
    EXPECT_EQ(p->procs[1].io_ok, 0);
}

TEST_F(ProcTree, TablesGrowWithTheProcesses) {
    int n = top_read();
    EXPECT_EQ(n, 11);
    EXPECT_GE(p->nprocs, n);
    EXPECT_EQ(q->nprocs, 2); // the other table waits for its turn
    EXPECT_EQ(cfg.topper_size, 200);
    // New space is zero: an unused record has pid 0.
    for (int i = n; i < p->nprocs; i++) ASSERT_EQ(p->procs[i].pi_pid, 0) << i;

    add_processes(30000, 239); // 252 directories, 250 processes
    n = top_read();
    EXPECT_EQ(n, 250);
    EXPECT_GE(p->nprocs, n);
    int grown = p->nprocs;
    EXPECT_EQ(cfg.topper_size, 250);
    for (int i = 200; i <= 250; i++) ASSERT_EQ(topper_table[i].index, 0) << i;

    // Tables never shrink.
    std::vector<std::string> gone;
    for (const auto &e : std::filesystem::directory_iterator(root.path("/proc")))
        if (e.path().filename().string()[0] == '3') gone.push_back(e.path().filename());
    for (const auto &name : gone) root.remove("/proc/" + name);
    EXPECT_EQ(top_read(), 11);
    EXPECT_EQ(p->nprocs, grown);
    EXPECT_EQ(cfg.topper_size, 250);
}

// getprocs is called without a count or procs_grow before it, so the table still has two records.
// The scan itself must enlarge it, here for 11 fixture processes and 100 added ones, and the
// highest pid shows that the end of the list was not lost.
TEST_F(ProcTree, ReadingScanGrowsForProcessesThatAppeared) {
    // The count saw 2 processes; 111 are there when they are read.
    add_processes(40000, 100);
    int n = getprocs(1);
    EXPECT_EQ(n, 111);
    EXPECT_GE(p->nprocs, n);
    EXPECT_EQ(pids_read(n).back(), 40099);
}

// Said once, on a line of its own, on standard error (not into the screen).
TEST_F(ProcTree, MissingProcDirectory) {
    setenv("ZOLT_ROOT", root.path("/nowhere").c_str(), 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(getprocs(1), 0);
    EXPECT_EQ(getprocs(1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zolt: cannot open /proc: No such file or directory\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The pids whose files below `dir` this process holds open.
std::set<int> pids_held_below(const std::string &dir) {
    std::set<int> pids;
    for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code err;
        std::string target = std::filesystem::read_symlink(e.path(), err).string();
        if (err || target.rfind(dir + "/", 0) != 0) continue;
        pids.insert(atoi(target.c_str() + dir.size() + 1));
    }
    return pids;
}

// A stat line of the tree's busy loop under another pid, with its own user
// ticks and start time.
std::string stat_line(const std::string &busy_loop, int pid, const char *name, long utime,
                      long start) {
    std::string rest = busy_loop.substr(busy_loop.rfind(") ") + 2);
    std::vector<std::string> f;
    for (size_t at = 0; at < rest.size();) {
        size_t blank = rest.find(' ', at);
        if (blank == std::string::npos) blank = rest.size();
        f.push_back(rest.substr(at, blank - at));
        at = blank + 1;
    }
    f[11] = std::to_string(utime); // field 14
    f[19] = std::to_string(start); // field 22
    std::string line = std::to_string(pid) + " (" + name + ")";
    for (const std::string &v : f) line += " " + v;
    return line;
}

// The files stay open between passes; a process that ends has its files
// closed, and a pid taken by a new process (its directory made anew, another
// start time) is read from the new files, not from the ones still held.
TEST_F(ProcTree, HeldFilesFollowProcessesThatEndAndPidsReused) {
    proc_files_reset();
    const std::string proc = root.path("/proc");
    const std::string busy = read_file(proc + "/27989/stat");
    ASSERT_EQ(top_read(), 11);
    // 13 stat files (1020 and 1053 have no statm) and 11 statm files.
    EXPECT_EQ(proc_files_held(), 24);
    EXPECT_EQ(pids_held_below(proc).count(27987), 1u);

    root.remove("/proc/27987");                                               // ended
    root.remove("/proc/27989");                                               // ended, and
    root.write("/proc/27989/stat", stat_line(busy, 27989, "new", 12, 90000)); // its pid reused
    root.write("/proc/27989/statm", "1 2 3 4 5 6 7\n");
    root.write("/proc/27984/stat", stat_line(busy, 27984, "my", 777, 77564)); // rewritten in place
    int n = top_read();
    ASSERT_EQ(n, 10);
    std::string seen;
    for (int i = 0; i < n; i++) {
        const procsinfo &pi = p->procs[i];
        if (pi.pi_pid == 27989 || pi.pi_pid == 27984)
            seen += std::to_string(pi.pi_pid) + " " + pi.pi_comm + " " +
                    std::to_string(pi.pi_utime) + " " + std::to_string(pi.pi_start_time) + " " +
                    std::to_string(pi.statm_resident) + ";";
        EXPECT_NE(pi.pi_pid, 27987);
    }
    EXPECT_EQ(seen.size(), std::string("27984 my 777 77564 472;27989 new 12 90000 2;").size())
        << seen;
    EXPECT_NE(seen.find("27984 my 777 77564 472;"), std::string::npos) << seen;
    EXPECT_NE(seen.find("27989 new 12 90000 2;"), std::string::npos) << seen;
    EXPECT_EQ(proc_files_held(), 22);
    EXPECT_EQ(pids_held_below(proc).count(27987), 0u);
    proc_files_reset();
    EXPECT_EQ(proc_files_held(), 0);
    EXPECT_TRUE(pids_held_below(proc).empty());
}

// Mode 5 keeps the io files open too, reads them again, and lets them go
// when the mode changes.
TEST_F(ProcTree, IoFilesHeldInModeFive) {
    proc_files_reset();
    auto io = [](int r, int w) {
        return "rchar: 1\nwchar: 2\nsyscr: 3\nsyscw: 4\nread_bytes: " + std::to_string(r) +
               "\nwrite_bytes: " + std::to_string(w) + "\n";
    };
    root.write("/proc/27989/io", io(4096, 512));
    root.write("/proc/27984/io", io(1, 2));
    cfg.show_topmode = top_io;
    auto io_of = [&](int pid, int n) {
        for (int i = 0; i < n; i++)
            if (p->procs[i].pi_pid == pid)
                return std::to_string(p->procs[i].io_ok) + " " +
                       std::to_string(p->procs[i].io_read_bytes) + " " +
                       std::to_string(p->procs[i].io_write_bytes);
        return std::string("none");
    };
    int n = top_read();
    EXPECT_EQ(io_of(27989, n), "1 4096 512");
    EXPECT_EQ(proc_files_held(), 26);
    root.write("/proc/27989/io", io(8192, 1024)); // in place
    root.remove("/proc/27984/io");                // and anew
    root.write("/proc/27984/io", io(3, 4));
    n = top_read();
    EXPECT_EQ(io_of(27989, n), "1 8192 1024");
    EXPECT_EQ(io_of(27984, n), "1 3 4");
    EXPECT_EQ(proc_files_held(), 26);
    cfg.show_topmode = top_perf;
    top_read();
    EXPECT_EQ(proc_files_held(), 24);
    proc_files_reset();
}

// The basic panel shows only figures of stat: statm is neither read nor held
// (so a process without one is shown), until a mode that shows it.
TEST_F(ProcTree, StatAloneForTheBasicPanel) {
    proc_files_reset();
    cfg.cursed = 1;
    cfg.show_topmode = top_basic;
    int n = top_read();
    EXPECT_EQ(n, 13); // 1020 and 1053, without statm, too
    EXPECT_EQ(proc_files_held(), 13);
    cfg.show_topmode = top_perf;
    n = top_read();
    EXPECT_EQ(n, 11);
    EXPECT_EQ(proc_files_held(), 24); // and the stat of 1020 and 1053
    unsigned long long resident = 0;
    for (int i = 0; i < n; i++)
        if (p->procs[i].pi_pid == 27984) resident = p->procs[i].statm_resident;
    EXPECT_EQ(resident, 472u);
    cfg.show_topmode = top_basic;
    top_read();
    EXPECT_EQ(proc_files_held(), 13);
    cfg.cursed = 0;
    proc_files_reset();
}

// With fewer descriptors than files, every pass reads what it reads with all
// of them; the busiest processes are those that keep their files.
TEST_F(ProcTree, TooFewDescriptorsReadsTheSame) {
    add_processes(30000, 60);
    const std::string proc = root.path("/proc");
    const std::string busy = read_file(proc + "/27989/stat");
    // Each pass, process 30000 + i has used i ticks more (0 to 59), and the
    // processes from 30000 + pass end while one more starts.
    auto step = [&](int pass) {
        for (int i = 0; i < 60; i++)
            if (std::filesystem::exists(proc + "/" + std::to_string(30000 + i)))
                root.write("/proc/" + std::to_string(30000 + i) + "/stat",
                           stat_line(busy, 30000 + i, "w", 100L + i * pass, 5000 + i));
        root.remove("/proc/" + std::to_string(30000 + pass));
        add_processes(31000 + pass, 1);
    };
    auto tables = [&](int limit, std::set<int> *held_at_end) {
        std::string all;
        proc_files_reset();
        proc_files_limit(limit);
        for (int pass = 1; pass <= 5; pass++) {
            int n = top_read();
            std::vector<std::string> lines;
            for (int i = 0; i < n; i++) {
                const procsinfo &pi = p->procs[i];
                char line[300];
                snprintf(line, sizeof(line), "%d %s %c %d %llu %llu %llu %llu %llu %llu %llu %d\n",
                         pi.pi_pid, pi.pi_comm, pi.pi_state, pi.pi_ppid, pi.pi_minflt, pi.pi_utime,
                         pi.pi_stime, pi.pi_start_time, pi.pi_vsize, pi.statm_size,
                         pi.statm_resident, pi.pi_cpu);
                lines.push_back(line);
            }
            std::sort(lines.begin(), lines.end()); // the order of a directory on disk may differ
            for (const std::string &l : lines) all += l;
            all += "--\n";
            if (limit >= 0) {
                EXPECT_LE(proc_files_held(), limit) << pass;
            }
            step(pass);
        }
        if (held_at_end) *held_at_end = pids_held_below(proc);
        proc_files_reset();
        return all;
    };
    // The same tree again for each limit.
    const std::string saved = root.path("/saved");
    std::filesystem::copy(proc, saved, std::filesystem::copy_options::recursive);
    auto restore = [&] {
        std::filesystem::remove_all(proc);
        std::filesystem::copy(saved, proc, std::filesystem::copy_options::recursive);
    };
    std::set<int> held_all, held_20;
    const std::string unlimited = tables(-1, &held_all);
    restore();
    const std::string twenty = tables(20, &held_20);
    restore();
    const std::string none = tables(0, nullptr);
    EXPECT_GT(unlimited.size(), 5 * 70 * 40u);
    EXPECT_EQ(unlimited, twenty);
    EXPECT_EQ(unlimited, none);
    EXPECT_GT(held_all.size(), 60u);
    // After the last pass: the ten that used the most ticks (30050 to 30059).
    std::set<int> busiest;
    for (int i = 50; i < 60; i++) busiest.insert(30000 + i);
    EXPECT_EQ(held_20, busiest);
}

// On the kernel's /proc: a held file of a process that has ended fails with
// ESRCH, and the next pass closes the process's files.
TEST_F(ProcTree, KernelProcessThatEndsBetweenPasses) {
    unsetenv("ZOLT_ROOT");
    proc_files_reset();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;) pause();
    }
    const std::string dir = "/proc/" + std::to_string(child);
    auto has = [&](int n) {
        for (int i = 0; i < n; i++)
            if (p->procs[i].pi_pid == child) return true;
        return false;
    };
    int n = top_read();
    EXPECT_TRUE(has(n));
    EXPECT_EQ(pids_held_below("/proc").count(child), 1u);
    int fd = open((dir + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    char buf[64];
    errno = 0;
    EXPECT_EQ(pread(fd, buf, sizeof(buf), 0), -1);
    EXPECT_EQ(errno, ESRCH);
    close(fd);
    n = top_read();
    EXPECT_FALSE(has(n));
    EXPECT_EQ(pids_held_below("/proc").count(child), 0u);
    EXPECT_GT(proc_files_held(), 0);
    proc_files_reset();
}

} // namespace
