// A machine for the storage tests: a data root in a temporary directory, the
// two snapshot buffers with disk tables and peaks, and default settings.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/reset.h"
#include "core/pass.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/proc_cache.h"
#include "stats/storage/storage.h"
#include "support/support.h"

class DiskMachine : public ::testing::Test {
  protected:
    temp_root root{"zolt-disk"};
    pass_state ps;
    std::vector<dsk_stat> tables[2];
    std::vector<double> busy_peaks, rate_peaks;

    void SetUp() override {
        root.make_dir("/etc");
        zolt_reset();
        snprintf(cfg.run_name, sizeof(cfg.run_name), "%s", "alpha");
        snprintf(cfg.hostname, sizeof(cfg.hostname), "%s", "alpha");
        reread = 1; // every read sees the file the test wrote last
        proc_init();
        p = &database[0];
        q = &database[1];
        timer = 1204725900;
        tables_of(cfg.diskmax);
    }
    void TearDown() override {
        p->dk = q->dk = nullptr;
        disk_busy_peak = disk_rate_peak = nullptr;
        zolt_reset();
        proc_init();
        reread = 0;
    }
    // Tables and peaks of n entries, as start-up allocates them.
    void tables_of(int n) {
        size_t size = static_cast<size_t>(n < 1 ? 1 : n);
        for (int i = 0; i < 2; i++) {
            tables[i].assign(size, dsk_stat{});
            database[i].dk = tables[i].data();
        }
        busy_peaks.assign(size, 0.0);
        rate_peaks.assign(size, 0.0);
        disk_busy_peak = busy_peaks.data();
        disk_rate_peak = rate_peaks.data();
    }
    void write(const std::string &name, const std::string &text) { root.write(name, text); }
    // One reading as a pass takes it: the buffers are exchanged first, so p
    // is filled and q holds the reading before.
    void reading(const std::string &diskstats) {
        write("/proc/diskstats", diskstats);
        std::swap(p, q);
        disk_read(ps);
        loop++;
    }
    // Start-up: the first reading, copied into q as start-up does; the
    // disks' mark is that of a new run.
    void first_reading(const std::string &diskstats) {
        write("/proc/diskstats", diskstats);
        ps.disk_read = reading_mark();
        loop = 0;
        proc_disk(0.0);
        std::copy(p->dk, p->dk + disks, q->dk);
        loop = 1;
    }
};

// A diskstats line of the 2.6 form: major minor name reads 0 sectors 0 writes
// 0 sectors 0 0 ms_io 0.
inline std::string dsline(int minor, const char *name, unsigned long long reads,
                          unsigned long long rsect, unsigned long long writes,
                          unsigned long long wsect, unsigned long long ms) {
    char t[256];
    snprintf(t, sizeof(t), "   8 %7d %s %llu 0 %llu 0 %llu 0 %llu 0 0 %llu 0\n", minor, name, reads,
             rsect, writes, wsect, ms);
    return t;
}
