// A machine for the processor tests: a data root in a temporary directory,
// snapshot buffers with per-CPU tables, peaks, and default settings.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/reset.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/proc_cache.h"
#include "stats/processor/cpu.h"
#include "support/support.h"

class CpuMachine : public ::testing::Test {
  protected:
    temp_root root{"zolt-cpu"};
    std::vector<cpu_stat> tables[2];
    std::vector<double> peaks;

    void SetUp() override {
        zolt_reset();
        reread = 1; // every read sees the file the test wrote last
        proc_init();
        p = &database[0];
        q = &database[1];
        p->cpu_total = q->cpu_total = cpu_stat{};
        loop = 1;
        timer = 1204725900;
    }
    void TearDown() override {
        proc_init();
        reread = 0;
        p->cpuN = q->cpuN = nullptr;
        cpu_peak = nullptr;
        zolt_reset();
    }
    void write(const std::string &name, const std::string &text) { root.write(name, text); }
    // Writes /proc/stat, counts its CPUs as start-up does and sizes the tables.
    void start(const std::string &stat) {
        write("/proc/stat", stat);
        cpu_count();
        for (int i = 0; i < 2; i++) {
            tables[i].assign(static_cast<size_t>(max_cpus), cpu_stat{});
            database[i].cpuN = tables[i].data();
        }
        peaks.assign(static_cast<size_t>(max_cpus) + 1, 0.0);
        cpu_peak = peaks.data();
    }
};

// A record with the four ticks the shares are made of.
inline cpu_stat ticks(long long user, long long sys, long long wait, long long idle) {
    cpu_stat c{};
    c.user = user;
    c.sys = sys;
    c.wait = wait;
    c.idle = idle;
    return c;
}
