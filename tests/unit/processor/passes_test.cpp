// The processor panels over passes of a run whose panels are switched off and
// on again: the first reading after a panel was off, or after a reading that
// failed, has no interval behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "control/sections.h"
#include "core/pass.h"
#include "processor/cpu_test_support.h"
#include "stats/processor/longterm.h"
#include "stats/processor/lpar.h"
#include "stats/processor/processor.h"
#include "support/support.h"

namespace {

// One pass a second. The kernel counts 1,000 context switches, 10 forks and
// 500 interrupts a second; cpu0 is half busy except in passes 4 to 12, where
// it is busy throughout; the partition uses 4 processors' worth of time base.
std::string stat_at(int n) {
    long long busy = 50LL * n + (n > 3 ? 50LL * (std::min(n, 12) - 3) : 0);
    long long idle = 100LL * n - busy;
    char s[400];
    snprintf(
        s, sizeof(s),
        "cpu  %lld 0 0 %lld 0 0 0 0\ncpu0 %lld 0 0 %lld 0 0 0 0\ncpu1 0 0 0 %lld 0 0 0 0\n"
        "intr %lld 1 2\nctxt %lld\nbtime 1\nprocesses %lld\nprocs_running 2\nprocs_blocked 0\n",
        busy, idle + 100LL * n, busy, idle, 100LL * n, 500LL * n, 1000LL * n, 10LL * n);
    return s;
}

class Passes : public CpuMachine {
  protected:
    pass_state ps;
    void SetUp() override {
        CpuMachine::SetUp();
        test_screen(60, 120);
        cfg.cursed = 1;
        cfg.colour = 0;
        cfg.show_rrd = 0;
        snap_clear();
        lparcfg = lparcfg_info{};
        snprintf(cfg.run.uts.machine, sizeof(cfg.run.uts.machine), "ppc64"); // a PowerPC partition
        lpar_before_first_pass();
        root.make_dir("/proc/ppc64");
        write("/proc/cpuinfo", "timebase\t: 100\nplatform\t: pSeries\n");
        // Start-up: the baseline total goes to q.
        start(stat_at(0));
        proc_read(P_STAT);
        proc_cpu();
        q->cpu_total = p->cpu_total;
        q->time = 0;
    }
    void TearDown() override {
        lparcfg = lparcfg_info{};
        cfg.run.uts.machine[0] = 0;
        CpuMachine::TearDown();
    }
    // Pass n with the sections whose letters are in `on` (l long-term, c CPU,
    // p partition, k kernel); a partition file only where `lpar_file` is set.
    void pass(int n, const std::string &on, bool lpar_file = true) {
        loop = n;
        p->time = n;
        ps.elapsed = p->time - q->time;
        ps.x = 1;
        write("/proc/stat", stat_at(n));
        if (lpar_file)
            write("/proc/ppc64/lparcfg", "purr=" + std::to_string(400 * n) + "\n");
        else
            root.remove("/proc/ppc64/lparcfg");
        cfg.show_smp = on.find('c') != std::string::npos;
        if (on.find('l') != std::string::npos) section_pass(section_named("long-term CPU"), ps);
        if (cfg.show_smp) section_pass(section_named("CPU utilisation"), ps);
        if (on.find('p') != std::string::npos) section_pass(section_named("partition"), ps);
        if (on.find('k') != std::string::npos) section_pass(section_named("kernel"), ps);
        std::swap(p, q);
    }
};

TEST_F(Passes, APanelBackOnStartsFromABaseline) {
    struct {
        int pass;
        const char *on;
        const char *context_switch, *cpu0_row, *lpar_row;
        int samples;
    } const passes[] = {
        {1, "lcpk", "  1000.0", "| Please wait gathering data", "Please wait gathering data", 1},
        {2, "lcpk", "  1000.0", " 1  50.0   0.0   0.0   50.0|", "Physical CPU use=   4.000 ", 2},
        {3, "lcpk", "  1000.0", " 1  50.0   0.0   0.0   50.0|", "Physical CPU use=   4.000 ", 3},
        // All off for nine seconds, then on again: no rate from the gap.
        {13, "lcpk", "     0.0", "| Please wait gathering data", "Please wait gathering data", 3},
        {14, "lcpk", "  1000.0", " 1  50.0   0.0   0.0   50.0|", "Physical CPU use=   4.000 ", 4},
        // Only the kernel and the partition panels were off for pass 15.
        {16, "lcpk", "     0.0", " 1  50.0   0.0   0.0   50.0|", "Please wait gathering data", 6},
        {17, "lcpk", "  1000.0", " 1  50.0   0.0   0.0   50.0|", "Physical CPU use=   4.000 ", 7},
    };
    std::vector<std::string> want, got;
    int n = 1;
    for (const auto &w : passes) {
        for (; n < w.pass; n++) pass(n, n == 15 ? "lc" : "");
        pass(n++, w.on);
        char line[200];
        snprintf(line, sizeof(line), "%d: %s / %s / %s / %d", w.pass, w.context_switch, w.cpu0_row,
                 w.lpar_row, w.samples);
        want.push_back(line);
        snprintf(line, sizeof(line), "%d: %s / %s / %s / %d", w.pass,
                 row_text(padker, 2).substr(16, 8).c_str(),
                 row_text(padsmp, 3).substr(std::string(w.cpu0_row)[0] == '|' ? 27 : 0, 28).c_str(),
                 row_text(padlpar, 9).substr(0, 26).c_str(), next_cpu_snap);
        got.push_back(line);
    }
    EXPECT_EQ(got, want);
    // The sample after the gap is the pass's own: cpu0 half busy, cpu1 idle.
    EXPECT_EQ(cpu_snap[3].user, 25.0);
}

TEST_F(Passes, APartitionReadingAfterAFailedOneIsABaseline) {
    std::vector<std::string> got;
    for (int n = 1; n <= 5; n++) {
        pass(n, "p", n != 3);
        got.push_back(row_text(padlpar, 9).substr(0, 26) + row_text(padlpar, 2).substr(0, 20));
    }
    std::vector<std::string> want = {
        "Please wait gathering dataFlags:      Shared-C",
        "Physical CPU use=   4.000 Flags:      Shared-C",
        "Reading data from /p",
        "Please wait gathering dataFlags:      Shared-C",
        "Physical CPU use=   4.000 Flags:      Shared-C",
    };
    EXPECT_EQ(got, want);
}

TEST_F(Passes, ARecordAfterAFailedPartitionReadingHasNoRate) {
    cfg.cursed = 0;
    record_capture rec;
    for (int n = 1; n <= 5; n++) pass(n, "p", n != 3);
    std::string text = rec.text(), rates;
    for (size_t at = text.find("LPAR,"); at != std::string::npos; at = text.find("LPAR,", at + 1))
        rates += text.substr(at + 11, 10) + ";";
    EXPECT_EQ(rates, " 0.000000,; 4.000000,; 0.000000,; 4.000000,;");
}

// The start-up reading was made before the recording began: the first PROC
// line has no rates, the next one covers its pass, and no snapshot is touched
// to get there.
TEST_F(Passes, ARecordingsFirstProcLineHasNoRates) {
    cfg.cursed = 0;
    record_capture rec;
    const long long startup_ctxt = q->cpu_total.ctxt;
    pass(1, "k");
    EXPECT_EQ(p->cpu_total.ctxt, startup_ctxt) << "the start-up reading, now p again";
    pass(2, "k");
    EXPECT_EQ(rec.text(), "PROC,T0001,2.0,-1.0,0.0,-1.0,-1.0,-1.0,0.0,-1.0,-1.0,-1.0\n"
                          "PROC,T0002,2.0,-1.0,1000.0,-1.0,-1.0,-1.0,10.0,-1.0,-1.0,-1.0\n");
}

} // namespace
