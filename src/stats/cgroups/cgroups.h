// Control groups: the hierarchies found in /proc/self/mountinfo, the figures
// of the first levels of cgroups (CPU, memory, I/O, pressure) read from cgroup
// v2 where its controller is and from the v1 file of the same figure
// otherwise, their section and its CGROUP recording line.
#pragma once
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/pass.h"

// One line of mountinfo that mounts a cgroup file system.
struct cgroup_mount {
    std::string dir;                      // the mount point, unescaped
    int version = 0;                      // 1 (cgroup) or 2 (cgroup2)
    std::vector<std::string> controllers; // v1: from the super options ("cpu", "cpuacct")
};

// mountinfo's "\040" and the other octal escapes of a path, undone.
std::string mountinfo_unescape(std::string_view s);
// Every cgroup and cgroup2 mount of a mountinfo text, in its order.
std::vector<cgroup_mount> cgroup_mounts(std::string_view mountinfo);

// The figure groups of a cgroup, each read from one hierarchy.
enum cgroup_group { cg_cpu, cg_memory, cg_io, cg_pressure, cg_groups };

// Where each figure group is read: the directory of its hierarchy and its
// version (0: not on this machine). The v1 CPU figures have a second
// directory: throttling is the cpu controller's, usage cpuacct's.
struct cgroup_layout {
    std::string dir[cg_groups];
    int version[cg_groups] = {};
    std::string throttle_dir; // v1 cpu controller
    bool any() const {
        for (int v : version)
            if (v) return true;
        return false;
    }
};
// The layout of the mounts; v2_controllers is the root's cgroup.controllers.
cgroup_layout cgroup_layout_of(const std::vector<cgroup_mount> &mounts,
                               std::string_view v2_controllers);

// One cgroup's counters as the kernel gives them at one reading; -1 (NaN for
// the pressures) where this machine has no such figure.
struct cgroup_reading {
    std::string path; // below the hierarchy's root: "/system.slice/cron.service"
    long long usage_us = -1, user_us = -1, system_us = -1;
    long long nr_throttled = -1, throttled_us = -1;
    long long mem_current = -1, mem_max = -1, anon = -1, file = -1; // mem_max -1: no limit
    long long rbytes = -1, wbytes = -1, rios = -1, wios = -1;
    double some10[3] = {NAN, NAN, NAN}, full10[3] = {NAN, NAN, NAN}; // cpu, memory, io
};

// The parsers of the cgroup files, from their text.
// The value of "key value" in a keyed file (cpu.stat, memory.stat); -1 when absent.
long long cgroup_keyed(std::string_view text, std::string_view key);
// A file of one number; "max" (no limit) and anything else not a number give -1.
long long cgroup_number(std::string_view text);
// io.stat summed over its devices: rbytes, wbytes, rios, wios.
bool cgroup_io_stat(std::string_view text, long long out[4]);
// A v1 blkio file ("8:0 Read 4096") summed over devices: Read, Write.
bool cgroup_blkio(std::string_view text, long long out[2]);
// avg10 of the "some" and "full" lines of a pressure file (NaN when absent).
void cgroup_pressure(std::string_view text, double *some10, double *full10);

// Reads the counters (CPU, I/O) of the cgroups of the layout down to `depth`
// levels below the root (the root itself is not one), at most `limit` of
// them, in the order of their paths. *more is set when there were more.
std::vector<cgroup_reading> cgroup_read_all(const cgroup_layout &l, int depth, size_t limit,
                                            bool *more);
// Reads the levels of one cgroup: memory and pressure. They need no earlier
// reading, so only the cgroups that are recorded have them read.
void cgroup_read_levels(const cgroup_layout &l, cgroup_reading &r);

// One cgroup's figures over one interval; NaN where there is no figure (a
// baseline, a counter this machine does not have or one that went back).
struct cgroup_row {
    const char *path;
    double cpu, user, sys;             // % of one CPU (100: one CPU all the interval)
    double throttled, throttled_pct;   // periods throttled per second, % of the interval
    long long mem, limit, anon, file;  // bytes; -1 none (limit: no limit)
    double rbytes, wbytes, rios, wios; // per second
    double some10[3], full10[3];
};

// The section's figures: the busiest cgroups, at most cgroups_max of them.
struct cgroup_figures {
    bool found = false; // a cgroup hierarchy was found
    int version[cg_groups] = {};
    int total = 0;     // cgroups read
    bool more = false; // more than the walk reads
    std::vector<cgroup_row> rows;
    std::vector<std::string> gone; // recorded cgroups gone since the last reading
};
extern cgroup_figures cgroup_figs;

// The figures of `now` against `before` over `elapsed` seconds; before may be null.
cgroup_row cgroup_row_of(const cgroup_reading &now, const cgroup_reading *before, double elapsed);
// Most CPU first; those without a CPU figure after them; then by path.
void cgroup_rank(std::vector<cgroup_row> &rows);

// The cgroups a walk reads at most (10000): the cost of a pass stays bounded.
extern size_t cgroup_walk_max;

void cgroups_read(pass_state &ps);
void cgroups_compute(pass_state &ps);
void cgroups_panel(pass_state &ps);
void cgroups_record(const pass_state &ps);
class metric_sink;
void cgroups_metrics(const pass_state &ps, metric_sink &out);
// Forgets the readings and what was recorded (tests run several starts).
void cgroups_reset();
