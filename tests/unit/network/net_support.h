// A machine for the network tests: a data root in a temporary directory,
// the two snapshot buffers, default settings and a screen.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "control/reset.h"
#include "control/sections.h"
#include "core/pass.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/proc_cache.h"
#include "stats/network/network.h"
#include "support/support.h"

class NetMachine : public ::testing::Test {
  protected:
    temp_root root{"zolt-net"};
    pass_state ps;
    data *saved_p = nullptr, *saved_q = nullptr;

    void SetUp() override {
        root.make_dir("/proc/net/rpc");
        zolt_reset();
        reread = 1; // every read sees the file the test wrote last
        proc_init();
        saved_p = p;
        saved_q = q;
        p = &database[0];
        q = &database[1];
        p->nfs = q->nfs = nfs_stat{};
        std::fill(net_read_peak, net_read_peak + 32, 0.0);
        std::fill(net_write_peak, net_write_peak + 32, 0.0);
        test_screen(60, 100);
        cfg.cursed = 0;
        cfg.colour = 0;
        snprintf(cfg.run_name, sizeof(cfg.run_name), "%s", "alpha");
        loop = 0;
        timer = 1204725900;
        ps.x = 1;
        ps.elapsed = 2.0;
    }
    void TearDown() override {
        proc_init();
        zolt_reset();
        reread = 0;
        p = saved_p;
        q = saved_q;
    }
    void write(const std::string &name, const std::string &text) { root.write(name, text); }
    void remove_file(const std::string &name) { root.remove(name); }
    // The start-up reading: the first reading is also the previous snapshot.
    void start(const std::string &net_dev) {
        write("/proc/net/dev", net_dev);
        loop = 0;
        proc_net();
        std::copy(p->ifnets, p->ifnets + networks, q->ifnets);
        std::fill(net_read_peak, net_read_peak + 32, 0.0);
        std::fill(net_write_peak, net_write_peak + 32, 0.0);
        loop = 1;
    }
    // The end of a pass: the buffers change places.
    void next_pass() {
        std::swap(p, q);
        loop++;
    }
};

// /proc/net/dev with the kernel's two heading lines and the given lines.
inline std::string net_dev(const std::string &lines) {
    return "Inter-|   Receive                                                |  Transmit\n"
           " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets "
           "errs drop fifo colls carrier compressed\n" +
           lines;
}

// One interface line as the kernel prints it.
inline std::string if_line(const char *name, unsigned long long rbytes, unsigned long long rpackets,
                           unsigned long long tbytes, unsigned long long tpackets,
                           unsigned long rerrs = 0, unsigned long terrs = 0,
                           unsigned long colls = 0) {
    char line[300];
    snprintf(line, sizeof(line),
             "%6s:%8llu %7llu %4lu    0    0     0          0         0 %8llu %7llu %4lu    0    "
             "0 %5lu       0          0\n",
             name, rbytes, rpackets, rerrs, tbytes, tpackets, terrs, colls);
    return line;
}
