#include <gtest/gtest.h>

#include <climits>

#include <string>
#include <vector>

#include "processor/cpu_test_support.h"
#include "stats/processor/cpu.h"
#include "support/support.h"

namespace {

using Cpu = CpuMachine;

// The eight tick fields of a record, in the order the kernel gives them
// (user without nice, nice, system, idle, iowait, irq, softirq, steal).
std::string kernel_order(const cpu_stat &c) {
    char s[200];
    snprintf(s, sizeof(s), "%lld %lld %lld %lld %lld %lld %lld %lld", c.user - c.nice, c.nice,
             c.sys, c.idle, c.wait, c.irq, c.softirq, c.steal);
    return s;
}

std::string counters(const cpu_stat &c) {
    char s[200];
    snprintf(s, sizeof(s), "intr=%lld ctxt=%lld btime=%lld procs=%lld running=%lld blocked=%lld",
             c.intr, c.ctxt, c.btime, c.procs, c.running, c.blocked);
    return s;
}

struct values_case {
    const char *values; // after the label, on the total and the cpu0 line
    int stat8;
    const char *parsed; // in kernel order
};

TEST_F(Cpu, TakesEightOrFourValuesAsTheTotalLineDecides) {
    const values_case cases[] = {
        {"100 20 30 400", 4, "100 20 30 400 0 0 0 0"},
        {"100 20 30 400 5 6 7", 7, "100 20 30 400 0 0 0 0"},
        {"100 20 30 400 5 6 7 8", 8, "100 20 30 400 5 6 7 8"},
        {"100 20 30 400 5 6 7 8 9 10", 8, "100 20 30 400 5 6 7 8"},
    };
    for (const values_case &c : cases) {
        SCOPED_TRACE(c.values);
        proc_cpu_reset();
        start(std::string("cpu  ") + c.values + "\ncpu0 " + c.values + "\nintr 1\n");
        proc_read(P_STAT);
        proc_cpu();
        EXPECT_EQ(stat8, c.stat8);
        EXPECT_EQ(kernel_order(p->cpu_total), c.parsed);
        EXPECT_EQ(kernel_order(p->cpuN[0]), c.parsed);
    }
}

TEST_F(Cpu, UserHoldsUserPlusNice) {
    start("cpu  100 20 30 400 0 0 0 0\ncpu0 100 20 30 400 0 0 0 0\n");
    proc_read(P_STAT);
    proc_cpu();
    EXPECT_EQ(p->cpu_total.user, 120);
    EXPECT_EQ(p->cpu_total.nice, 20);
    EXPECT_EQ(p->cpuN[0].user, 120);
}

// The values of a line are those strtoll gives, number after number, until
// one does not convert: signs, numbers past the range, letters, tabs.
TEST(CpuLine, ValuesAsStrtollConvertsThem) {
    const char *const lines[] = {
        "cpu 1 2 3 4 5 6 7 8 9",
        "cpu0 +5 -7 99999999999999999999 -99999999999999999999 1x 2",
        "cpu1\t3\t4 \v5",
        "cpu2 -9223372036854775808 9223372036854775807 0000000000000000000042",
        "cpu3 - 1",
        "cpu4",
        "cpu5 1 2 3",
    };
    for (const char *l : lines) {
        long long want[8] = {}, got[8] = {};
        int wanted = 0;
        const char *s = l;
        while (*s && *s != ' ') s++;
        while (wanted < 8) {
            char *end;
            long long x = strtoll(s, &end, 10);
            if (end == s) break;
            want[wanted++] = x;
            s = end;
        }
        EXPECT_EQ(parse_cpu_values(l, got), wanted) << l;
        for (int i = 0; i < 8; i++) EXPECT_EQ(got[i], want[i]) << l << " value " << i;
    }
}

// Found by the stat fuzz target: user plus nice overflowed (undefined) at the
// top of the range; the counters wrap as the kernel's do.
TEST(CpuLine, UserPlusNiceWrapsAtTheTopOfTheRange) {
    cpu_stat c{};
    parse_cpu_line("cpu 9223372036854775807 2 3 4 5 6 7 8", 8, &c);
    EXPECT_EQ(c.user, static_cast<long long>(9223372036854775809ULL));
    EXPECT_EQ(c.nice, 2);
}

// A counter past the range of long long is held at its end by the
// conversion; the user plus nice sum then wraps instead of overflowing.
TEST_F(Cpu, UserPlusNiceWrapsPastTheRange) {
    cpu_stat c{};
    parse_cpu_line("cpu  99999999999999999999 1 0 0 0 0 0 0", 8, &c);
    EXPECT_EQ(c.user, LLONG_MIN);
    EXPECT_EQ(c.nice, 1);
}

TEST_F(Cpu, TheCountOfTheFirstParseHoldsForTheRun) {
    start("cpu  1 2 3 4\ncpu0 1 2 3 4\n");
    proc_read(P_STAT);
    proc_cpu();
    write("/proc/stat", "cpu  1 2 3 4 5 6 7 8\ncpu0 1 2 3 4 5 6 7 8\n");
    proc_read(P_STAT);
    proc_cpu();
    EXPECT_EQ(stat8, 4);
    EXPECT_EQ(kernel_order(p->cpu_total), "1 2 3 4 0 0 0 0");
}

TEST_F(Cpu, ReadsCpuTenAndAboveLikeTheFirstTen) {
    std::string text = "cpu  0 0 0 0 0 0 0 0\n";
    for (int i = 0; i < 12; i++)
        text += "cpu" + std::to_string(i) + " " + std::to_string(1000 + i) + " 1 2 3 4 5 6 7\n";
    start(text + "intr 9\n");
    EXPECT_EQ(cpus, 12);
    proc_read(P_STAT);
    proc_cpu();
    EXPECT_EQ(kernel_order(p->cpuN[9]), "1009 1 2 3 4 5 6 7");
    EXPECT_EQ(kernel_order(p->cpuN[10]), "1010 1 2 3 4 5 6 7");
    EXPECT_EQ(kernel_order(p->cpuN[11]), "1011 1 2 3 4 5 6 7");
    EXPECT_EQ(p->cpu_total.intr, 9);
}

TEST_F(Cpu, CountsEveryCpuOfALargeMachine) {
    start(fixture("big-smp/stat.1"));
    EXPECT_EQ(cpus, 256);
    EXPECT_EQ(max_cpus, 256);
    proc_read(P_STAT);
    proc_cpu();
    EXPECT_EQ(stat8, 8);
    std::string last = proc[P_STAT].at(256);
    EXPECT_EQ("cpu255 " + kernel_order(p->cpuN[255]) + " 0 0", last);
}

struct count_case {
    const char *text;
    int cpus;
};

TEST_F(Cpu, CountsThePerCpuLines) {
    const count_case cases[] = {
        {"cpu  1 2 3 4\ncpu0 1 2 3 4\nintr 5\n", 1},
        {"cpu  1 2 3 4\nintr 5\n", 1}, // only the total line
        {"cpu  1 2 3 4\n", 1},         // a single line
        {"cpu  1 2 3 4\ncpu0 1\ncpu1 1\ncpu2 1\nintr 5\n", 3},
        {"cpu  1 2 3 4\ncpu0 1\ncpu1 1\n", 2},
        {"cpu  1 2 3 4\ncpu0 1\ncpu1 1", 1}, // text after the last newline is no line
    };
    for (const count_case &c : cases) {
        SCOPED_TRACE(c.text);
        proc_cpu_reset();
        start(c.text);
        EXPECT_EQ(cpus, c.cpus);
        EXPECT_EQ(max_cpus, c.cpus);
    }
}

struct layout_case {
    const char *fixture;
    int cpus;
    const char *total; // kernel order
    const char *counters;
};

TEST_F(Cpu, FindsTheKernelCountersInEveryLayout) {
    const layout_case cases[] = {
        // A page and a swap line follow the CPU lines; no procs lines.
        {"old-kernels/stat-2.4.23-up", 1, "73561013 1160924 31161337 40771206 0 0 0 0",
         "intr=1291475450 ctxt=2665965022 btime=1071282031 procs=889037 running=-1 blocked=-1"},
        {"old-kernels/stat-2.4.3-smp", 2, "507632 52 743914 18426156 0 0 0 0",
         "intr=67795405 ctxt=109250500 btime=986998484 procs=146411 running=-1 blocked=-1"},
        // Disk, page and swap lines before the counters.
        {"old-kernels/stat-2.2.17", 1, "3234 0 15510 256640 0 0 0 0",
         "intr=1563582 ctxt=672378 btime=976702980 procs=605 running=-1 blocked=-1"},
        {"modern/stat.1", 15, "21371 0 31605 1078195 1179 0 1590 27",
         "intr=837436 ctxt=928402 btime=1797908062 procs=27178 running=6 blocked=2"},
    };
    for (const layout_case &c : cases) {
        SCOPED_TRACE(c.fixture);
        proc_cpu_reset();
        start(fixture(c.fixture));
        EXPECT_EQ(cpus, c.cpus);
        proc_read(P_STAT);
        proc_cpu();
        EXPECT_EQ(kernel_order(p->cpu_total), c.total);
        EXPECT_EQ(counters(p->cpu_total), c.counters);
    }
}

struct counters_case {
    const char *name;
    std::vector<const char *> lines;
    const char *counters;
};

TEST_F(Cpu, FindsEachCounterByItsKeyWhereverItStands) {
    const counters_case cases[] = {
        {"page and swap lines after the CPU lines",
         {"cpu  1 2 3 4", "cpu0 1 2 3 4", "page 5 6", "swap 7 8", "intr 11 1 2", "disk_io: x",
          "ctxt 12", "btime 13", "processes 14", "procs_running 15", "procs_blocked 16"},
         "intr=11 ctxt=12 btime=13 procs=14 running=15 blocked=16"},
        // One CPU line fewer than at start: every counter moves up a line.
        {"a CPU gone offline",
         {"cpu  1 2 3 4", "cpu0 1 2 3 4", "intr 11", "ctxt 12", "btime 13", "processes 14",
          "procs_running 15", "procs_blocked 16"},
         "intr=11 ctxt=12 btime=13 procs=14 running=15 blocked=16"},
        {"one CPU line more, counters in another order",
         {"cpu  1 2 3 4", "cpu0 1 2 3 4", "cpu1 1 2 3 4", "cpu2 1 2 3 4", "procs_blocked 16",
          "ctxt 12", "processes 14", "intr 11", "btime 13", "procs_running 15"},
         "intr=11 ctxt=12 btime=13 procs=14 running=15 blocked=16"},
        {"a key that only begins a line's key, and a second ctxt line",
         {"cpu  1 2 3 4", "ctxtx 5", "ctxt 12", "ctxt 99", "processes", "intr x"},
         "intr=-1 ctxt=12 btime=-1 procs=-1 running=-1 blocked=-1"},
    };
    for (const counters_case &c : cases) {
        SCOPED_TRACE(c.name);
        cpu_stat t{};
        parse_stat_counters(c.lines.data(), static_cast<int>(c.lines.size()), &t);
        EXPECT_EQ(counters(t), c.counters);
    }
}

// The tick values of each slot, "-" for a slot whose CPU is absent.
std::string slots() {
    std::string s;
    for (int i = 0; i < cpus; i++) {
        if (!s.empty()) s += " | ";
        s += is_absent(p->cpuN[i]) ? "-" : kernel_order(p->cpuN[i]);
    }
    return s;
}

TEST_F(Cpu, FollowsEachSlotByTheLabelOfTheFirstReading) {
    // cpu2 is offline at start: slot 2 is cpu3, whatever comes later.
    start("cpu  9 9 9 9\ncpu0 10 0 0 0\ncpu1 11 0 0 0\ncpu3 13 0 0 0\nintr 1\n");
    ASSERT_EQ(cpus, 3);
    struct {
        const char *cpu_lines;
        const char *slots;
    } const readings[] = {
        {"cpu0 10 0 0 0\ncpu1 11 0 0 0\ncpu3 13 0 0 0\n",
         "10 0 0 0 0 0 0 0 | 11 0 0 0 0 0 0 0 | 13 0 0 0 0 0 0 0"},
        // cpu1 goes offline: its slot is absent, cpu3 stays in slot 2.
        {"cpu0 20 0 0 0\ncpu3 23 0 0 0\n", "20 0 0 0 0 0 0 0 | - | 23 0 0 0 0 0 0 0"},
        // cpu2 comes online: it had no slot and takes none.
        {"cpu0 30 0 0 0\ncpu1 31 0 0 0\ncpu2 32 0 0 0\ncpu3 33 0 0 0\n",
         "30 0 0 0 0 0 0 0 | 31 0 0 0 0 0 0 0 | 33 0 0 0 0 0 0 0"},
        // Lines out of order and a label far above the others.
        {"cpu3 43 0 0 0\ncpu4000 1 0 0 0\ncpu0 40 0 0 0\n",
         "40 0 0 0 0 0 0 0 | - | 43 0 0 0 0 0 0 0"},
    };
    for (const auto &r : readings) {
        SCOPED_TRACE(r.cpu_lines);
        write("/proc/stat", std::string("cpu  9 9 9 9\n") + r.cpu_lines + "intr 1\n");
        proc_read(P_STAT);
        proc_cpu();
        EXPECT_EQ(slots(), r.slots);
        EXPECT_EQ(p->cpu_total.intr, 1);
    }
}

TEST_F(Cpu, AKeyMustStandAtTheStartOfItsLine) {
    start("cpu  1 2 3 4\ncpu0 1 2 3 4\n intr 5\nctxt 6\nbtime x\nprocesses 8\n");
    proc_read(P_STAT);
    proc_cpu();
    EXPECT_EQ(counters(p->cpu_total), "intr=-1 ctxt=6 btime=-1 procs=8 running=-1 blocked=-1");
}

TEST_F(Cpu, AnUnreadFileGivesZerosAndMissingCounters) {
    start("cpu  1 2 3 4\ncpu0 1 2 3 4\n");
    p->cpu_total = ticks(9, 9, 9, 9);
    proc_init(); // nothing read: the cache holds no line
    proc[P_STAT] = proc_file{};
    proc_cpu();
    EXPECT_EQ(kernel_order(p->cpu_total), "0 0 0 0 0 0 0 0");
    EXPECT_EQ(counters(p->cpu_total), "intr=-1 ctxt=-1 btime=-1 procs=-1 running=-1 blocked=-1");
}

TEST_F(Cpu, ReadsUptimeAndLoadAverages) {
    start("cpu  1 2 3 4\n");
    write("/proc/uptime", "12345.67 23456.78\n");
    write("/proc/loadavg", "0.52 1.25 2.00 3/456 7890\n");
    proc_read(P_UPTIME);
    proc_read(P_LOADAVG);
    proc_kernel();
    EXPECT_FLOAT_EQ(p->cpu_total.uptime, 12345.67f);
    EXPECT_FLOAT_EQ(p->cpu_total.idletime, 23456.78f);
    EXPECT_FLOAT_EQ(p->cpu_total.mins1, 0.52f);
    EXPECT_FLOAT_EQ(p->cpu_total.mins5, 1.25f);
    EXPECT_FLOAT_EQ(p->cpu_total.mins15, 2.00f);
}

TEST_F(Cpu, UptimeWithoutABlankHasNoIdleTime) {
    cpu_stat t{};
    t.idletime = 5;
    parse_uptime("12.5", &t);
    EXPECT_FLOAT_EQ(t.uptime, 12.5f);
    EXPECT_FLOAT_EQ(t.idletime, 0.0f);
}

TEST_F(Cpu, LoadAveragesThatDoNotConvertKeepTheirValues) {
    cpu_stat t{};
    t.mins1 = t.mins5 = t.mins15 = 9;
    parse_loadavg("0.50 x", &t);
    EXPECT_FLOAT_EQ(t.mins1, 0.5f);
    EXPECT_FLOAT_EQ(t.mins5, 9.0f);
    EXPECT_FLOAT_EQ(t.mins15, 9.0f);
}

} // namespace
