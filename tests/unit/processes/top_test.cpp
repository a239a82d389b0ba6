#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "control/reset.h"
#include "control/sections.h"
#include "core/pass.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "screen/keys.h"
#include "stats/processes/processes.h"
#include "support/support.h"

namespace {

struct proc_values {
    int pid;
    const char *comm;
    unsigned long long utime, stime, resident;
    unsigned long long minflt = 0, majflt = 0;
    int pgrp = 0;
    char state = 'S';
    unsigned long start = 0;
};

procsinfo make(const proc_values &v) {
    procsinfo pi{};
    pi.pi_pid = v.pid;
    snprintf(pi.pi_comm, sizeof(pi.pi_comm), "%s", v.comm);
    pi.pi_state = v.state;
    pi.pi_ppid = 1;
    pi.pi_pgrp = v.pgrp ? v.pgrp : v.pid;
    pi.pi_tty_nr = 34816;
    pi.pi_flags = 0x400000;
    pi.pi_pri = 20;
    pi.pi_utime = v.utime;
    pi.pi_stime = v.stime;
    pi.pi_minflt = v.minflt;
    pi.pi_majflt = v.majflt;
    pi.pi_start_time = v.start;
    pi.statm_size = v.resident * 2;
    pi.statm_resident = v.resident;
    pi.statm_share = v.resident / 10;
    pi.statm_trs = 20;
    pi.statm_drs = v.resident / 2;
    pi.statm_lrs = 0;
    return pi;
}

// Two snapshots filled by hand: q the previous, p the current.
class Top : public ::testing::Test {
  protected:
    pass_state ps;
    data *saved_p = nullptr, *saved_q = nullptr;
    topper *saved_topper = nullptr;
    int saved_topper_size = 0;
    // Set by rank: n is the number of processes in the current reading and k the number of pairs
    // found, so the helpers below need a call to rank before them.
    int n = 0, k = 0;

    void SetUp() override {
        zolt_reset();
        saved_p = p;
        saved_q = q;
        saved_topper = topper_table;
        saved_topper_size = cfg.topper_size;
        p = &database[0];
        q = &database[1];
        for (data *d : {p, q}) {
            d->procs = static_cast<procsinfo *>(calloc(64, sizeof(procsinfo)));
            d->nprocs = 64;
        }
        cfg.topper_size = 200;
        topper_table = static_cast<topper *>(calloc(201, sizeof(topper)));
        test_screen(40, 119);
        cfg.colour = 0;
        loop = 1;
        timer = 1204725900;
        ps.x = 1;
        ps.elapsed = 2.0;
        cfg.show_top = 1;
        cfg.show_topmode = top_perf;
        top_rank(0, 0, ps.elapsed, false); // the first drawing is done
    }
    void TearDown() override {
        for (data *d : {p, q}) {
            free(d->procs);
            d->procs = nullptr;
            d->nprocs = 0;
        }
        free(topper_table);
        topper_table = saved_topper;
        cfg.topper_size = saved_topper_size;
        p = saved_p;
        q = saved_q;
        zolt_reset();
    }
    void fill(data *d, const std::vector<proc_values> &v) {
        for (size_t i = 0; i < v.size(); i++) d->procs[i] = make(v[i]);
    }
    // The usual pair: oracle busy, bash a little, init idle, one process
    // new in p and one that ended since q.
    void usual() {
        fill(q, {{100, "init", 10, 5, 300},
                 {200, "oracle", 100, 50, 500, 100, 10},
                 {300, "bash", 0, 0, 200},
                 {400, "gone", 0, 0, 100}});
        fill(p, {{100, "init", 10, 5, 300},
                 {200, "oracle", 180, 70, 500, 300, 5},
                 {300, "bash", 1, 0, 200, 0, 0, 250},
                 {500, "new", 50, 50, 900}});
        rank(4, 4);
    }
    // The section's figures of p and q.
    void rank(int pn, int qn, bool io = false) {
        n = pn;
        top_rank(pn, qn, ps.elapsed, io);
        k = top_figs.ranked;
    }
    std::vector<std::string> panel(bool baseline = false) {
        ps.x = 1;
        if (baseline) top_figs.baseline = true;
        top_panel(ps);
        return rows_text(padtop, 0, ps.x - 1);
    }
    std::string record() {
        record_capture rec;
        top_record(ps);
        return rec.text();
    }
    std::vector<int> ranked_pids() {
        std::vector<int> v;
        for (int i = 0; i < k; i++) v.push_back(p->procs[topper_table[i].index].pi_pid);
        return v;
    }
    // The panel's rows after the headings, as its pids, then its height.
    std::vector<std::string> listed() {
        std::vector<std::string> rows = panel();
        return {rows.begin() + (cfg.show_topmode == 1 ? 2 : 3), rows.end()};
    }
};

// Both index and other are 1 because oracle is the second record in both readings. The size is the
// resident set in pages, still 500 and not yet 2000 KB.
TEST_F(Top, MatchesByPidAndRanksByTicks) {
    usual();
    EXPECT_EQ(ranked_pids(), (std::vector<int>{200, 300, 100}));
    const topper &e = topper_table[0];
    EXPECT_EQ(e.index, 1);
    EXPECT_EQ(e.other, 1);
    EXPECT_EQ(e.time, 100);
    EXPECT_EQ(e.size, 500.0);
}

TEST_F(Top, FirstRecordOfAPidAndOnlyRecordsOfTheLastReading) {
    // pid 200 twice in q: the first one counts. Record 3 is left from an
    // earlier pass (beyond the 3 read): pid 300 is new, not 300 ticks old.
    fill(q, {{100, "a", 0, 0, 1}, {200, "b", 10, 0, 1}, {200, "b", 90, 0, 1}, {300, "c", 0, 0, 1}});
    fill(p, {{100, "a", 0, 0, 1}, {200, "b", 100, 0, 1}, {300, "c", 300, 0, 1}});
    // Only three records of each reading count, although q holds a fourth. Taking the second
    // record of pid 200 would give 10 ticks instead of 90.
    rank(3, 3);
    EXPECT_EQ(ranked_pids(), (std::vector<int>{200, 100}));
    EXPECT_EQ(topper_table[0].other, 1);
    EXPECT_EQ(topper_table[0].time, 90);
}

TEST_F(Top, ReusedPidIsANewProcess) {
    // Pid 200 ended after 5,000 ticks and a process started later took its
    // pid: it has used 12 ticks, and no rate comes from the one before.
    fill(q,
         {{100, "a", 10, 0, 1, 0, 0, 0, 'S', 50}, {200, "old", 4000, 1000, 1, 0, 0, 0, 'S', 70}});
    fill(p, {{100, "a", 30, 0, 1, 0, 0, 0, 'S', 50}, {200, "new", 10, 2, 1, 0, 0, 0, 'S', 9000}});
    rank(2, 2);
    EXPECT_EQ(ranked_pids(), (std::vector<int>{100}));
    EXPECT_EQ(record(), "TOP,0000100,T0001,10.0,10.0,0.0,8,4,80,0,0,0,0,a\n");
}

TEST_F(Top, IndexGivesWhatASearchFromTheStartGives) {
    const int size = 5000;
    for (data *d : {p, q}) {
        free(d->procs);
        d->procs = static_cast<procsinfo *>(calloc(size, sizeof(procsinfo)));
        d->nprocs = size;
    }
    free(topper_table);
    topper_table = static_cast<topper *>(calloc(size + 1, sizeof(topper)));
    cfg.topper_size = size;
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> pid(1, 6000); // repeats and misses
    for (int i = 0; i < size; i++) {
        q->procs[i].pi_pid = pid(rng);
        q->procs[i].pi_utime = static_cast<unsigned long>(i);
        p->procs[i].pi_pid = pid(rng);
        p->procs[i].pi_utime = 100000;
    }
    rank(size, size);
    std::vector<std::pair<int, int>> want, got;
    for (int i = 0; i < size; i++)
        for (int j = 0; j < size; j++)
            if (q->procs[j].pi_pid == p->procs[i].pi_pid) {
                want.push_back({i, j});
                break;
            }
    for (int i = 0; i < k; i++) got.push_back({topper_table[i].index, topper_table[i].other});
    std::sort(got.begin(), got.end());
    ASSERT_GT(want.size(), 2000u);
    EXPECT_EQ(got, want);
}

TEST_F(Top, SortOrders) {
    auto entry = [](double size, int time) {
        topper e{};
        e.size = size;
        e.time = time;
        return e;
    };
    topper t[] = {entry(5.0, 7), entry(9.0, -3), entry(1.0, 40), entry(9.0, 0)};
    qsort(t, 4, sizeof(topper), cpu_compare);
    EXPECT_EQ((std::vector<int>{t[0].time, t[1].time, t[2].time, t[3].time}),
              (std::vector<int>{40, 7, 0, -3}));
    qsort(t, 4, sizeof(topper), size_compare);
    EXPECT_EQ((std::vector<double>{t[0].size, t[1].size, t[2].size, t[3].size}),
              (std::vector<double>{9, 9, 5, 1}));
    // Ticks far apart still sort: the difference would not fit an int.
    topper a = entry(0, 2000000000), b = entry(0, -2000000000);
    EXPECT_LT(cpu_compare(&a, &b), 0);
    EXPECT_GT(cpu_compare(&b, &a), 0);
    // Mode 4 ranks by resident size.
    cfg.show_topmode = top_size;
    usual();
    EXPECT_EQ(ranked_pids(), (std::vector<int>{200, 100, 300}));
}

TEST_F(Top, CommandCheck) {
    char ora[] = "ora", empty[] = "", sh[] = "sh";
    cfg.cmdlist[0] = ora;
    cfg.cmdlist[1] = empty;
    cfg.cmdlist[2] = nullptr;
    cfg.cmdlist[3] = sh;
    cfg.cmdfound = 4;
    struct {
        const char *cmd;
        int want;
    } const cases[] = {{"oracle", 1}, {"ora", 1},  {"or", 0}, {"sh", 1},
                       {"shell", 1},  {"bash", 0}, {"", 0}};
    for (auto &c : cases) EXPECT_EQ(cmdcheck(c.cmd), c.want) << c.cmd;
    cfg.cmdfound = 3; // the entry past the ones in use is not consulted
    EXPECT_EQ(cmdcheck("sh"), 0);
}

TEST_F(Top, RecordLines) {
    usual();
    // init used no tick; faults that went down are none per second.
    EXPECT_EQ(record(), "TOP,0000200,T0001,50.0,40.0,10.0,4000,2000,80,1000,200,100,0,oracle\n"
                        "TOP,0000300,T0001,0.5,0.5,0.0,1600,800,80,400,80,0,0,bash\n");
    // The command filter writes what it selects, busy or not.
    char in[] = "in";
    cfg.cmdlist[0] = in;
    cfg.cmdfound = 1;
    EXPECT_EQ(record(), "TOP,0000100,T0001,0.0,0.0,0.0,2400,1200,80,600,120,0,0,init\n");
    cfg.cmdfound = 0;
    // Mode 1 writes nothing; rrdtool takes its own tag.
    cfg.show_topmode = top_basic;
    EXPECT_EQ(record(), "");
    cfg.show_topmode = top_perf;
    cfg.show_rrd = 1;
    EXPECT_EQ(record().substr(0, 30), "TOP,0000200,1204725900,50.0,40");
}

// Ticks and faults past 2^32 (a 64-bit kernel), and across the wrap at 2^32
// of a 32-bit kernel's counters, grow by what the process used.
TEST_F(Top, CountersPastAndAcrossTwoToTheThirtyTwo) {
    const unsigned long long top = 4294967296ULL;
    fill(q, {{200, "oracle", 5 * top, top - 60, 500, top - 100, 7},
             {300, "java", top - 150, 2 * top + 10, 400, 3 * top}});
    fill(p, {{200, "oracle", 5 * top + 80, 20, 500, 100, 7},
             {300, "java", 50, 2 * top + 30, 400, 3 * top + 400}});
    rank(2, 2);
    EXPECT_EQ(record(), "TOP,0000300,T0001,110.0,100.0,10.0,3200,1600,80,800,160,200,0,java\n"
                        "TOP,0000200,T0001,80.0,40.0,40.0,4000,2000,80,1000,200,100,0,oracle\n");
}

// The limit lies between 0.1% and 0.2%: one tick in 10 seconds is 0.1% and left out, while two
// ticks in 10 seconds or one in 5 are 0.2% and written.
TEST_F(Top, RecordThreshold) {
    struct {
        unsigned long ticks;
        double elapsed;
        bool written;
    } const cases[] = {{1, 10.0, false}, {2, 10.0, true}, {0, 2.0, false}, {1, 5.0, true}};
    for (auto &c : cases) {
        fill(q, {{700, "x", 0, 0, 1}});
        fill(p, {{700, "x", c.ticks, 0, 1}});
        ps.elapsed = c.elapsed;
        rank(1, 1);
        EXPECT_EQ(record().empty(), !c.written) << c.ticks << " ticks in " << c.elapsed;
    }
    // No time between the readings: no rate, no line.
    fill(p, {{700, "x", 50, 0, 1}});
    // The 50 ticks are real, but dividing them by zero seconds would give no usable percentage.
    ps.elapsed = 0;
    rank(1, 1);
    EXPECT_EQ(record(), "");
}

TEST_F(Top, ArgumentsRecordedAfterTheLine) {
    cfg.show_args = 1;
    cfg.cursed = 0;
    int me = getpid();
    fill(q, {{me, "zolt_unit", 0, 0, 1}});
    fill(p, {{me, "zolt_unit", 10, 0, 1}});
    rank(1, 1);
    std::string text = record();
    char head[64];
    snprintf(head, sizeof(head), "TOP,%07d,T0001,5.0,", me);
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    char uarg[128];
    snprintf(uarg, sizeof(uarg),
             "\nUARG,+Time,PID,ProgName,FullCommand\nUARG,T0001,%07d,zolt_unit,", me);
    EXPECT_NE(text.find(uarg), std::string::npos) << text;
    loop = 2;
    rank(1, 1);
    EXPECT_EQ(record().find("UARG"), std::string::npos); // once per run
}

// Six rows are the title, two heading rows and three processes. The headings and columns are
// compared character by character, so a changed width in one must be matched in the other.
TEST_F(Top, PanelNarrowAndWide) {
    usual();
    std::vector<std::string> rows = panel();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].substr(0, 60),
              " Top Processes Procs=4 mode=3 (1=Basic, 3=Perf 4=Size 5=I/O)");
    EXPECT_EQ(rows[1], "  PID    %CPU  Size   Res   Res   Res   Res Shared   Faults Command");
    EXPECT_EQ(rows[2], "          Used    KB   Set  Text  Data   Lib    KB  Min  Maj");
    EXPECT_EQ(rows[3], std::string(" ") + "    200" + " " + " 50.0" + " " + " 4000" + " " +
                           " 2000" + " " + "   80" + " " + " 1000" + " " + "    0" + " " + "  200" +
                           " " + " 100" + " " + "   0" + " " + "oracle");
    EXPECT_EQ(rows[5].substr(0, 14), "     100   0.0");
    test_screen(40, 120);
    rows = panel();
    EXPECT_EQ(
        rows[1],
        "  PID       %CPU    Size     Res    Res     Res     Res    Shared    Faults  Command");
    EXPECT_EQ(rows[2],
              "             Used      KB     Set    Text    Data     Lib    KB     Min   Maj");
    EXPECT_EQ(rows[3], std::string(" ") + "     200" + " " + "   50.0" + " " + "   4000" + " " +
                           "   2000" + " " + "     80" + " " + "   1000" + " " + "      0" + " " +
                           "  200" + " " + "   100" + " " + "     0" + " " + "oracle");
    test_screen(40, 119);
}

TEST_F(Top, PanelBasicMode) {
    cfg.show_topmode = top_basic;
    usual();
    std::vector<std::string> rows = panel();
    // Each listed row, then one empty row at the bottom.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1], "   PID      PPID  Pgrp Nice Prior Status    proc-Flag Command");
    EXPECT_EQ(rows[2], std::string(" ") + "    200" + " " + "      1" + " " + "  none" + " " +
                           "   0" + " " + "  20" + " " + " Running " + " " + "0x00400000" + " " +
                           "F" + " " + "oracle");
    EXPECT_EQ(rows[3].substr(0, 23), "     300       1    250");
    EXPECT_EQ(rows[4].substr(34, 9), "Sleeping ");
    EXPECT_EQ(rows[5], "");
    p->procs[0].pi_state = 'X';
    EXPECT_EQ(panel()[4].substr(34, 9), "       88");
}

TEST_F(Top, BusyFilterAndModes) {
    usual();
    struct {
        int mode, all;
        std::vector<std::string> pids; // first 8 characters of each listed row
    } const cases[] = {
        {3, 1, {"     200", "     300", "     100"}},
        {3, 0, {"     200", "     300"}},             // ends at init's 0.0
        {4, 0, {"     200", "     100", "     300"}}, // size order, not cut
        {1, 0, {"     200", "     300", ""}},
        {2, 1, {"", ""}}, // not a mode: lists nothing
    };
    for (auto &c : cases) {
        cfg.show_topmode = static_cast<top_mode>(c.mode);
        cfg.show_all = c.all;
        top_sort(k);
        std::vector<std::string> rows = listed();
        for (auto &r : rows) r = r.substr(0, 8);
        if (c.mode == 2) rows = panel(), rows.erase(rows.begin());
        EXPECT_EQ(rows, c.pids) << "mode " << c.mode << " all " << c.all;
    }
}

TEST_F(Top, CommandFilterLeavesNoGaps) {
    usual();
    char ba[] = "ba";
    cfg.cmdlist[0] = ba;
    cfg.cmdfound = 1;
    cfg.show_all = 0; // the filter lists idle selected processes too
    std::vector<std::string> rows = listed();
    ASSERT_EQ(rows.size(), 1u); // 3 gone through, 2 skipped
    EXPECT_EQ(rows[0].substr(0, 14), "     300   0.5");
    char i[] = "i";
    cfg.cmdlist[0] = i;
    rows = listed();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 14), "     100   0.0");
}

TEST_F(Top, ListEndsAtTheBottomOfTheScreen) {
    std::vector<proc_values> before, after;
    for (int i = 0; i < 30; i++) {
        before.push_back({1000 + i, "w", 0, 0, 1});
        after.push_back({1000 + i, "w", static_cast<unsigned long>(60 - i), 0, 1});
    }
    fill(q, before);
    fill(p, after);
    rank(30, 30);
    test_screen(14, 119);
    // Rows 3 on while row + 1 (the panel's screen row) is at most 16.
    EXPECT_EQ(listed().size(), 13u);
    cfg.show_topmode = top_basic;
    EXPECT_EQ(listed().size(), 15u); // rows 2 to 15, then the empty row
    test_screen(40, 119);
}

TEST_F(Top, ArgumentsInThePanel) {
    usual();
    temp_root root;
    root.write("/proc/200/cmdline", std::string("ora_pmon_XE\0-x \0", 17));
    args_load();
    cfg.show_args = 1;
    std::vector<std::string> rows = panel();
    EXPECT_EQ(rows[1], "  PID    %CPU ResSize    Command");
    EXPECT_EQ(rows[2], "          Used      KB");
    EXPECT_EQ(rows[3], "     200  50.0    2000 ora_pmon_XE -x");
    EXPECT_EQ(rows[4], "     300   0.5     800 bash"); // not in the snapshot: its name
}

TEST_F(Top, WaitTextOnABaseline) {
    top_reset();
    usual();
    std::vector<std::string> rows = panel();
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], " please wait - information being collected");
    rank(4, 4);
    EXPECT_EQ(panel().size(), 6u);
    EXPECT_EQ(panel(true)[1], " please wait - information being collected");
}

TEST_F(Top, IoRatesInModeFive) {
    cfg.show_topmode = top_io;
    fill(q, {{10, "dd", 0, 0, 1}, {20, "cat", 0, 0, 1}, {30, "secret", 0, 0, 1}});
    fill(p, {{10, "dd", 2, 0, 1}, {20, "cat", 1, 0, 1}, {30, "secret", 0, 0, 1}});
    auto io = [](procsinfo &pi, unsigned long long r, unsigned long long w, int ok) {
        pi.io_read_bytes = r, pi.io_write_bytes = w, pi.io_ok = ok;
    };
    io(q->procs[0], 1000, 5000, 1), io(p->procs[0], 5096, 9096, 1);
    io(q->procs[1], 1000, 0, 1), io(p->procs[1], 500, 0, 1); // went down
    io(q->procs[2], 0, 0, 0), io(p->procs[2], 9999, 0, 1);   // unreadable before
    rank(3, 3, true);
    EXPECT_EQ(topper_table[0].io, 4096.0);
    EXPECT_EQ(topper_table[1].io, 0.0);
    EXPECT_EQ(topper_table[2].io, 0.0);
    // Ranked by CPU as in mode 3; with show_all off the list ends at the
    // first process without I/O.
    cfg.show_all = 0;
    std::vector<std::string> rows = listed();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 8), "      10");
    rank(3, 3, false); // no io counters in q: no rate
    EXPECT_EQ(topper_table[0].io, 0.0);
}

// Whole passes of the section on a data root, with a gap in between.
class TopPasses : public Top {
  protected:
    temp_root root{"zolt-top"};
    void process(int pid, const char *comm, int utime) {
        std::string dir = "/proc/" + std::to_string(pid);
        char stat[256];
        snprintf(
            stat, sizeof(stat),
            "%d (%s) R 1 %d %d 0 -1 4194304 0 0 0 0 %d 0 0 0 20 0 1 0 9 1000 5 0 0 0 0 0 0 0 0 0 "
            "0 0 0 0 17 3\n",
            pid, comm, pid, pid, utime);
        root.write(dir + "/stat", stat);
        root.write(dir + "/statm", "250 5 3 1 2 0 0\n");
    }
    // One pass: the buffers change places afterwards, as in the loop.
    std::string pass(int at) {
        loop = at;
        record_capture rec;
        section_pass(section_named("top processes"), ps);
        std::swap(p, q);
        return rec.text();
    }
};

TEST_F(TopPasses, RatesOnlyBetweenConsecutiveReadings) {
    cfg.cursed = 0;
    process(4711, "burn", 100);
    EXPECT_EQ(pass(1), ""); // nothing to compare with yet
    process(4711, "burn", 300);
    EXPECT_EQ(pass(2), "TOP,0004711,T0002,100.0,100.0,0.0,1000,20,4,8,12,0,0,burn\n");
    // The section was off in pass 3: pass 4 has no interval to divide by.
    process(4711, "burn", 900);
    EXPECT_EQ(pass(4), "");
    process(4711, "burn", 1100);
    EXPECT_EQ(pass(5), "TOP,0004711,T0005,100.0,100.0,0.0,1000,20,4,8,12,0,0,burn\n");
}

TEST_F(TopPasses, PanelWaitsAgainAfterAGap) {
    cfg.cursed = 1;
    process(4711, "burn", 100);
    auto second_row = [&](int at) {
        pass(at);
        return row_text(padtop, 1);
    };
    EXPECT_EQ(second_row(1), " please wait - information being collected");
    EXPECT_EQ(second_row(2), "  PID    %CPU  Size   Res   Res   Res   Res Shared   Faults Command");
    EXPECT_EQ(second_row(4), " please wait - information being collected");
    // Mode 5 just turned on: the io counters have no earlier reading.
    cfg.show_topmode = top_io;
    EXPECT_EQ(second_row(5), " please wait - information being collected");
    EXPECT_EQ(second_row(6), "  PID    %CPU  Size   Res   Res   Res   Res Shared   Faults Command");
    cfg.cursed = 0;
}

// The argument key only asks for the command lines: the section's next
// reading takes them, with the process table. Switched on by the option
// alone, the view has none and shows the names.
TEST_F(TopPasses, ArgumentKeyIsTakenByTheNextReading) {
    cfg.cursed = 1;
    process(4711, "burn", 100);
    root.write("/proc/4711/cmdline", std::string("burn\0--hot\0", 11));
    cfg.show_args = 1;
    pass(1);
    process(4711, "burn", 300);
    pass(2);
    EXPECT_EQ(row_text(padtop, 3), "    4711 100.0      20 burn");
    apply_keys("uu", 2); // off, then on again
    EXPECT_EQ(cfg.show_args, 1);
    EXPECT_EQ(arglist[0].pid, 0); // the key read nothing
    process(4711, "burn", 500);
    pass(3);
    EXPECT_EQ(arglist[0].pid, 4711);
    EXPECT_EQ(row_text(padtop, 3), "    4711 100.0      20 burn --hot");
    // Taken once: a process started since shows its name until the key again.
    process(4712, "cool", 0);
    root.write("/proc/4712/cmdline", std::string("cool\0", 5));
    pass(4);
    process(4711, "burn", 700);
    process(4712, "cool", 0);
    pass(5);
    EXPECT_EQ(row_text(padtop, 4), "    4712   0.0      20 cool");
    EXPECT_EQ(args_lookup(4712, "cool"), std::string("cool"));
    cfg.cursed = 0;
}

// The second line names the columns in the order in which top_record writes them, so a change to
// one has to be made in the other.
TEST(TopHeader, Lines) {
    record_capture rec;
    top_header();
    EXPECT_EQ(rec.text(),
              "TOP,%CPU Utilisation\n"
              "TOP,+PID,Time,%CPU,%Usr,%Sys,Size,ResSet,ResText,ResData,ShdLib,MinorFault,"
              "MajorFault,Command\n");
}

} // namespace

// A name or command line is shown as it is recorded: a backspace moves no
// cursor, and a line longer than the pad ends at its edge instead of running
// on into the rows below.
TEST_F(Top, NamesAndLongCommandLinesStayInTheirRows) {
    usual();
    snprintf(p->procs[2].pi_comm, sizeof(p->procs[2].pi_comm), "ba\bsh,x");
    EXPECT_EQ(panel()[4].substr(61), "ba_sh_x");
    // The command line as ps would show it: the backspace as a visible byte.
    temp_root root{"zolt-top-args"};
    std::string cmdline =
        std::string("/sbin/init\0\b", 12) + std::string(400, 'y') + std::string("\0z\0", 3);
    root.write("/proc/100/cmdline", cmdline);
    root.write("/proc/100/stat", "100 (init) S 0 1 1 0 -1 0\n");
    args_release();
    args_load();
    std::string text;
    ASSERT_TRUE(args_read(100, text, args_charset()));
    ASSERT_EQ(text.find('\b'), std::string::npos) << text;
    cfg.show_args = 1;
    std::vector<std::string> rows = panel();
    ASSERT_EQ(rows.size(), 6u);
    std::string shown = "     100   0.0    1200 " + text;
    EXPECT_EQ(rows[5], shown.substr(0, static_cast<size_t>(getmaxx(padtop))));
    EXPECT_EQ(row_text(padtop, 6), "");
    EXPECT_EQ(row_text(padtop, 7), "");
}
