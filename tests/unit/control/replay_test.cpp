#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "control/reset.h"
#include "core/replayed.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "report/recording.h"
#include "stats/memory/memory.h"
#include "stats/network/network.h"
#include "stats/processor/processor.h"
#include "support/support.h"

namespace {

struct ReplaySteps : ::testing::Test {
    void SetUp() override { zolt_reset(); }
    void TearDown() override { zolt_reset(); }
};

// Replays the snapshots in order, the first as a restart, as the screen does.
template <typename Step> void replay_all(const report::recording &rec, Step step) {
    pass_state ps;
    ps.elapsed = 2;
    bool first = true;
    for (int slot : rec.snapshots()) {
        replay_restart = first;
        first = false;
        EXPECT_EQ(nullptr, step(rec, slot, ps)) << "snapshot " << rec.numbers[slot];
    }
    replay_restart = false;
}

// A key the kernel file lacked is -1 KB live, recorded as -0.0 MB: its free
// share is shown as the live panel shows it (100 %, -1 of -1).
TEST_F(ReplaySteps, MemoryFromTheMemLine) {
    report::recording rec = report::parse_recording(
        "ZZZZ,T0001,10:00:00,01-JUN-2024\n"
        "MEM,T0001,4050.8,-0.0,-0.0,2047.9,852.8,-0.0,-0.0,2021.9,0.0,1070.0,984.0,-1.0,100.0,1.9,"
        "464.0\n");
    replay_all(rec, memory_replay);
    const memory_figures &f = mem_figures;
    EXPECT_DOUBLE_EQ(4050.8, f.total[0]);
    EXPECT_DOUBLE_EQ(2021.9, f.free[3]);
    EXPECT_NEAR(852.8 * 100 / 4050.8, f.free_percent[0], 1e-9);
    EXPECT_DOUBLE_EQ(100.0, f.free_percent[1]);
    EXPECT_DOUBLE_EQ(100.0, f.free_percent[2]);
    EXPECT_DOUBLE_EQ(464.0, f.inactive);
    EXPECT_DOUBLE_EQ(100.0, f.buffers);
    // Not recorded: unknown, never 0.
    for (double v : {f.dirty, f.writeback, f.mapped, f.slab, f.committed_as, f.pagetables})
        EXPECT_TRUE(std::isnan(v));
}

// The peaks of the bars are rebuilt from every snapshot before the one shown.
TEST_F(ReplaySteps, CpuPeaksFromTheSnapshotsBefore) {
    report::recording rec = report::parse_recording(
        "ZZZZ,T0001,10:00:00,01-JUN-2024\nCPU01,T0001,41.3,20.9,0.0,37.8\n"
        "CPU02,T0001,1.0,1.0,0.0,98.0\nCPU_ALL,T0001,21.2,11.0,0.0,67.8,,2\n"
        "ZZZZ,T0002,10:00:02,01-JUN-2024\nCPU01,T0002,5.0,5.0,0.0,90.0\n"
        "CPU02,T0002,30.0,0.0,0.0,70.0\nCPU_ALL,T0002,17.5,2.5,0.0,80.0,,2\n");
    cpus = max_cpus = replay_cpu_count(rec);
    ASSERT_EQ(2, cpus);
    cpu_peak = static_cast<double *>(calloc(3, sizeof(double)));
    cpu_peak[1] = 99; // left from an earlier replay: a restart forgets it
    replay_all(rec, cpu_replay);
    EXPECT_DOUBLE_EQ(60.0, cpu_peak[1]); // 40 + 20 of the first, in steps of 2
    EXPECT_DOUBLE_EQ(30.0, cpu_peak[2]);
    EXPECT_DOUBLE_EQ(30.0, cpu_peak[0]);
    EXPECT_DOUBLE_EQ(5.0, cpu_figs.cpu[0].shares.user);
    EXPECT_DOUBLE_EQ(80.0, cpu_figs.total.shares.idle);
    EXPECT_DOUBLE_EQ(20.0, cpu_figs.busy);
    free(cpu_peak);
    cpu_peak = nullptr;
}

// Interfaces by the names of their columns (padded to two characters when
// recorded); the bytes per packet from the two lines.
TEST_F(ReplaySteps, NetworkByColumnName) {
    report::recording rec = report::parse_recording(
        "NET,Network I/O alpha,lo-read-KB/s,a -read-KB/s,lo-write-KB/s,a -write-KB/s,\n"
        "NETPACKET,Network Packets alpha,lo-read/s,a -read/s,lo-write/s,a -write/s,\n"
        "ZZZZ,T0001,10:00:00,01-JUN-2024\nNET,T0001,2.0,8.0,1.0,4.0,\nNETPACKET,T0001,4.0,16.0,2.0,"
        "0.0,\n"
        "ZZZZ,T0002,10:00:02,01-JUN-2024\nNET,T0002,1.0,,0.5,,\nNETPACKET,T0002,2.0,,1.0,,\n");
    replay_all(rec, net_replay);
    const network_figures &f = net_figs;
    ASSERT_EQ(1, f.interfaces); // "a" has no figure in the second interval
    EXPECT_STREQ("lo", f.row[0].name);
    EXPECT_DOUBLE_EQ(1.0, f.row[0].f.read);
    EXPECT_FLOAT_EQ(512.0f, f.row[0].f.insize);
    EXPECT_DOUBLE_EQ(2.0, f.row[0].read_peak);
    EXPECT_DOUBLE_EQ(1.0, f.row[0].write_peak);
}

TEST_F(ReplaySteps, KernelFromTheProcLine) {
    report::recording rec = report::parse_recording(
        "ZZZZ,T0001,10:00:00,01-JUN-2024\nPROC,T0001,3.0,-1.0,812.5,-1.0,-1.0,-1.0,4.5,-1.0,-1.0,"
        "-1.0\n");
    replay_all(rec, kernel_replay);
    const kernel_figures &f = kernel_figs;
    EXPECT_EQ(3, f.running);
    EXPECT_DOUBLE_EQ(812.5, f.ctxt);
    EXPECT_DOUBLE_EQ(4.5, f.forks);
    EXPECT_TRUE(std::isnan(f.intr));
    EXPECT_FALSE(f.times_known);
}

// A step says in one line what the recording does not hold.
TEST_F(ReplaySteps, WhatARecordingDoesNotHold) {
    report::recording rec = report::parse_recording(
        "ZZZZ,T0001,10:00:00,01-JUN-2024\nCPUTICKS_ALL,T0001,1,2,3,4,5,6,7,8\n"
        "CPUTICKS01,T0001,1,2,3,4,5,6,7,8\n");
    cpus = max_cpus = replay_cpu_count(rec);
    ASSERT_EQ(1, cpus);
    pass_state ps;
    int slot = rec.snapshots().at(0);
    EXPECT_STREQ("this recording holds raw ticks only: press Z to see them",
                 cpu_replay(rec, slot, ps));
    cfg.show_raw = 1;
    EXPECT_EQ(nullptr, cpu_replay(rec, slot, ps));
    EXPECT_EQ(8, cpu_figs.cpu[0].ticks.steal);
    EXPECT_STREQ("no MEM line in this snapshot", memory_replay(rec, slot, ps));
    EXPECT_STREQ("no PROC line in this snapshot", kernel_replay(rec, slot, ps));
}

} // namespace
