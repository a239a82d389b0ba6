#include "report/export.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "report/html.h"

namespace report {

namespace {
constexpr double kib = 1024, mib = 1024 * 1024;
using S = source;
} // namespace

const std::vector<family> families = {
    // CPU_ALL and the CPUnn lines: shares of the interval.
    {"zolt_cpu", "user_ratio", "gauge", "ratio", "cpu",
     "Share of the CPU's time in user mode over the interval (0-1); cpu=\"all\" for all CPUs.",
     "CPU", "User%", 0.01, S::share},
    {"zolt_cpu", "sys_ratio", "gauge", "ratio", "cpu",
     "Share of the CPU's time in the kernel over the interval (0-1).", "CPU", "Sys%", 0.01,
     S::share},
    {"zolt_cpu", "wait_ratio", "gauge", "ratio", "cpu",
     "Share of the CPU's time idle waiting for I/O over the interval (0-1).", "CPU", "Wait%", 0.01,
     S::share},
    {"zolt_cpu", "idle_ratio", "gauge", "ratio", "cpu",
     "Share of the CPU's time idle over the interval (0-1).", "CPU", "Idle%", 0.01, S::share},
    // CPUTICKS_ALL and CPUTICKSnn: the ticks of each mode over the interval, as its share of
    // the row's ticks.
    {"zolt_cpu_ticks", "user_ratio", "gauge", "ratio", "cpu",
     "Share of the CPU's ticks counted as user over the interval (0-1).", "CPUTICKS", "user", 1,
     S::ticks},
    {"zolt_cpu_ticks", "sys_ratio", "gauge", "ratio", "cpu",
     "Share of the CPU's ticks counted as system over the interval (0-1).", "CPUTICKS", "sys", 1,
     S::ticks},
    {"zolt_cpu_ticks", "wait_ratio", "gauge", "ratio", "cpu",
     "Share of the CPU's ticks counted as I/O wait over the interval (0-1).", "CPUTICKS", "wait", 1,
     S::ticks},
    {"zolt_cpu_ticks", "idle_ratio", "gauge", "ratio", "cpu",
     "Share of the CPU's ticks counted as idle over the interval (0-1).", "CPUTICKS", "idle", 1,
     S::ticks},
    {"zolt_cpu_ticks", "nice_ratio", "gauge", "ratio", "cpu",
     "Share of the CPU's ticks counted as nice over the interval (0-1).", "CPUTICKS", "nice", 1,
     S::ticks},
    {"zolt_cpu_ticks", "irq_ratio", "gauge", "ratio", "cpu",
     "Share of the CPU's ticks counted as interrupts over the interval (0-1).", "CPUTICKS", "irq",
     1, S::ticks},
    {"zolt_cpu_ticks", "softirq_ratio", "gauge", "ratio", "cpu",
     "Share of the CPU's ticks counted as soft interrupts over the interval (0-1).", "CPUTICKS",
     "softirq", 1, S::ticks},
    {"zolt_cpu_ticks", "steal_ratio", "gauge", "ratio", "cpu",
     "Share of the CPU's ticks stolen by the hypervisor over the interval (0-1).", "CPUTICKS",
     "steal", 1, S::ticks},
    // LPAR: the partition, as /proc/ppc64/lparcfg gives it.
    {"zolt_lpar", "physical_processors", "gauge", "processors", "",
     "Physical processors the partition used over the interval.", "LPAR", "PhysicalCPU", 1,
     S::level},
    {"zolt_lpar", "capped", "gauge", "", "", "1 when the partition is capped, else 0.", "LPAR",
     "capped", 1, S::level},
    {"zolt_lpar", "shared_processor_mode", "gauge", "", "",
     "1 when the partition runs on the shared processor pool, else 0.", "LPAR",
     "shared_processor_mode", 1, S::level},
    {"zolt_lpar", "system_potential_processors", "gauge", "processors", "",
     "Processors the whole system could have.", "LPAR", "system_potential_processors", 1, S::level},
    {"zolt_lpar", "system_active_processors", "gauge", "processors", "",
     "Processors active in the whole system.", "LPAR", "system_active_processors", 1, S::level},
    {"zolt_lpar", "pool_capacity", "gauge", "", "",
     "Capacity of the shared processor pool, as lparcfg gives it.", "LPAR", "pool_capacity", 1,
     S::level},
    {"zolt_lpar", "min_entitled_capacity_processors", "gauge", "processors", "",
     "Least entitled capacity of the partition.", "LPAR", "MinEntCap", 1, S::level},
    {"zolt_lpar", "entitled_capacity_processors", "gauge", "processors", "",
     "Entitled capacity of the partition.", "LPAR", "partition_entitled_capacity", 1, S::level},
    {"zolt_lpar", "max_entitled_capacity_processors", "gauge", "processors", "",
     "Greatest entitled capacity of the partition.", "LPAR", "partition_max_entitled_capacity", 1,
     S::level},
    {"zolt_lpar", "min_processors", "gauge", "processors", "",
     "Least virtual processors of the partition.", "LPAR", "MinProcs", 1, S::level},
    {"zolt_lpar", "active_processors", "gauge", "processors", "",
     "Virtual processors active in the partition.", "LPAR", "partition_active_processors", 1,
     S::level},
    {"zolt_lpar", "potential_processors", "gauge", "processors", "",
     "Virtual processors the partition could have.", "LPAR", "partition_potential_processors", 1,
     S::level},
    {"zolt_lpar", "capacity_weight", "gauge", "", "",
     "Weight of the partition in sharing unused capacity.", "LPAR", "capacity_weight", 1, S::level},
    {"zolt_lpar", "unallocated_capacity_weight", "gauge", "", "",
     "Capacity weight not given to any partition.", "LPAR", "unallocated_capacity_weight", 1,
     S::level},
    {"zolt_lpar", "bound_threads", "gauge", "", "", "BoundThrds of lparcfg.", "LPAR", "BoundThrds",
     1, S::level},
    {"zolt_lpar", "min_memory", "gauge", "", "", "MinMem of lparcfg, as it gives it.", "LPAR",
     "MinMem", 1, S::level},
    {"zolt_lpar", "unallocated_capacity", "gauge", "", "",
     "unallocated_capacity of lparcfg, as it gives it.", "LPAR", "unallocated_capacity", 1,
     S::level},
    {"zolt_lpar", "pool_idle_processors", "gauge", "processors", "",
     "Idle processors of the shared pool over the interval.", "LPAR", "pool_idle_time", 1,
     S::pool_idle},
    // MEM: /proc/meminfo, recorded in MB of 1,048,576 bytes.
    {"zolt_mem", "size_bytes", "gauge", "bytes", "", "Memory of the system (MemTotal).", "MEM",
     "memtotal", mib, S::level},
    {"zolt_mem", "high_size_bytes", "gauge", "bytes", "", "High memory (HighTotal).", "MEM",
     "hightotal", mib, S::level},
    {"zolt_mem", "low_size_bytes", "gauge", "bytes", "", "Low memory (LowTotal).", "MEM",
     "lowtotal", mib, S::level},
    {"zolt_mem", "swap_size_bytes", "gauge", "bytes", "", "Swap space (SwapTotal).", "MEM",
     "swaptotal", mib, S::level},
    {"zolt_mem", "free_bytes", "gauge", "bytes", "", "Free memory (MemFree).", "MEM", "memfree",
     mib, S::level},
    {"zolt_mem", "high_free_bytes", "gauge", "bytes", "", "Free high memory (HighFree).", "MEM",
     "highfree", mib, S::level},
    {"zolt_mem", "low_free_bytes", "gauge", "bytes", "", "Free low memory (LowFree).", "MEM",
     "lowfree", mib, S::level},
    {"zolt_mem", "swap_free_bytes", "gauge", "bytes", "", "Free swap space (SwapFree).", "MEM",
     "swapfree", mib, S::level},
    {"zolt_mem", "shared_bytes", "gauge", "bytes", "", "Shared memory (MemShared).", "MEM",
     "memshared", mib, S::level},
    {"zolt_mem", "cached_bytes", "gauge", "bytes", "", "Page cache (Cached).", "MEM", "cached", mib,
     S::level},
    {"zolt_mem", "active_bytes", "gauge", "bytes", "", "Memory in active use (Active).", "MEM",
     "active", mib, S::level},
    {"zolt_mem", "buffers_bytes", "gauge", "bytes", "", "Buffers of block devices (Buffers).",
     "MEM", "buffers", mib, S::level},
    {"zolt_mem", "swap_cached_bytes", "gauge", "bytes", "",
     "Swapped memory also in the cache (SwapCached).", "MEM", "swapcached", mib, S::level},
    {"zolt_mem", "inactive_bytes", "gauge", "bytes", "", "Memory not in active use (Inactive).",
     "MEM", "inactive", mib, S::level},
    // HUGEPAGES
    {"zolt_hugepages", "configured_pages", "gauge", "pages", "",
     "Huge pages of the system (HugePages_Total).", "HUGEPAGES", "HugeTotal", 1, S::level},
    {"zolt_hugepages", "free_pages", "gauge", "pages", "", "Free huge pages (HugePages_Free).",
     "HUGEPAGES", "HugeFree", 1, S::level},
    {"zolt_hugepages", "page_size_bytes", "gauge", "bytes", "",
     "Size of a huge page (Hugepagesize).", "HUGEPAGES", "HugeSizeMB", mib, S::level},
    // VM: /proc/vmstat; six levels, the rest events recorded as the growth over the interval.
    {"zolt_vm", "nr_dirty_pages", "gauge", "pages", "", "Pages waiting to be written (nr_dirty).",
     "VM", "nr_dirty", 1, S::level},
    {"zolt_vm", "nr_writeback_pages", "gauge", "pages", "", "Pages being written (nr_writeback).",
     "VM", "nr_writeback", 1, S::level},
    {"zolt_vm", "nr_unstable_pages", "gauge", "pages", "",
     "NFS pages not yet committed (nr_unstable).", "VM", "nr_unstable", 1, S::level},
    {"zolt_vm", "nr_page_table_pages", "gauge", "pages", "",
     "Pages of page tables (nr_page_table_pages).", "VM", "nr_page_table_pages", 1, S::level},
    {"zolt_vm", "nr_mapped_pages", "gauge", "pages", "", "Pages mapped into processes (nr_mapped).",
     "VM", "nr_mapped", 1, S::level},
    {"zolt_vm", "nr_slab_pages", "gauge", "pages", "", "Pages of the slab allocator (nr_slab).",
     "VM", "nr_slab", 1, S::level},
    {"zolt_vm", "paged_in_bytes_per_second", "gauge", "bytes_per_second", "",
     "Bytes paged in from storage per second (pgpgin).", "VM", "pgpgin", kib, S::growth},
    {"zolt_vm", "paged_out_bytes_per_second", "gauge", "bytes_per_second", "",
     "Bytes paged out to storage per second (pgpgout).", "VM", "pgpgout", kib, S::growth},
    {"zolt_vm", "swapped_in_pages_per_second", "gauge", "pages_per_second", "",
     "Pages swapped in per second (pswpin).", "VM", "pswpin", 1, S::growth},
    {"zolt_vm", "swapped_out_pages_per_second", "gauge", "pages_per_second", "",
     "Pages swapped out per second (pswpout).", "VM", "pswpout", 1, S::growth},
#define ZOLT_VM_EVENT(key, what)                                                                   \
    {                                                                                              \
        "zolt_vm", key "_per_second", "gauge", "per_second", "", what " per second (" key ").",    \
            "VM", key, 1, S::growth                                                                \
    }
    ZOLT_VM_EVENT("pgfree", "Pages freed"),
    ZOLT_VM_EVENT("pgactivate", "Pages moved to the active list"),
    ZOLT_VM_EVENT("pgdeactivate", "Pages moved to the inactive list"),
    ZOLT_VM_EVENT("pgfault", "Page faults"),
    ZOLT_VM_EVENT("pgmajfault", "Major page faults"),
    ZOLT_VM_EVENT("pginodesteal", "Pages reclaimed through inodes"),
    ZOLT_VM_EVENT("slabs_scanned", "Slab objects scanned"),
    ZOLT_VM_EVENT("kswapd_steal", "Pages reclaimed by kswapd"),
    ZOLT_VM_EVENT("kswapd_inodesteal", "Pages reclaimed by kswapd through inodes"),
    ZOLT_VM_EVENT("pageoutrun", "Runs of kswapd"),
    ZOLT_VM_EVENT("allocstall", "Allocations that waited for direct reclaim"),
    ZOLT_VM_EVENT("pgrotated", "Pages rotated to the tail of the inactive list"),
    ZOLT_VM_EVENT("pgalloc_high", "Pages allocated in the high zone"),
    ZOLT_VM_EVENT("pgalloc_normal", "Pages allocated in the normal zone"),
    ZOLT_VM_EVENT("pgalloc_dma", "Pages allocated in the DMA zone"),
    ZOLT_VM_EVENT("pgrefill_high", "Pages scanned for refill in the high zone"),
    ZOLT_VM_EVENT("pgrefill_normal", "Pages scanned for refill in the normal zone"),
    ZOLT_VM_EVENT("pgrefill_dma", "Pages scanned for refill in the DMA zone"),
    ZOLT_VM_EVENT("pgsteal_high", "Pages reclaimed in the high zone"),
    ZOLT_VM_EVENT("pgsteal_normal", "Pages reclaimed in the normal zone"),
    ZOLT_VM_EVENT("pgsteal_dma", "Pages reclaimed in the DMA zone"),
    ZOLT_VM_EVENT("pgscan_kswapd_high", "Pages scanned by kswapd in the high zone"),
    ZOLT_VM_EVENT("pgscan_kswapd_normal", "Pages scanned by kswapd in the normal zone"),
    ZOLT_VM_EVENT("pgscan_kswapd_dma", "Pages scanned by kswapd in the DMA zone"),
    ZOLT_VM_EVENT("pgscan_direct_high", "Pages scanned by direct reclaim in the high zone"),
    ZOLT_VM_EVENT("pgscan_direct_normal", "Pages scanned by direct reclaim in the normal zone"),
    ZOLT_VM_EVENT("pgscan_direct_dma", "Pages scanned by direct reclaim in the DMA zone"),
#undef ZOLT_VM_EVENT
    // PROC: the kernel's counters.
    {"zolt_proc", "runnable_processes", "gauge", "processes", "",
     "Processes ready to run (the run queue).", "PROC", "Runnable", 1, S::level},
    {"zolt_proc", "context_switches_per_second", "gauge", "per_second", "",
     "Context switches per second.", "PROC", "pswitch", 1, S::level},
    {"zolt_proc", "forks_per_second", "gauge", "per_second", "", "Processes created per second.",
     "PROC", "fork", 1, S::level},
    // DISKBUSY ... DISKBSIZE (all their groups), one series per disk.
    {"zolt_disk", "busy_ratio", "gauge", "ratio", "disk",
     "Share of the interval the disk was busy (0-1).", "DISK", "DISKBUSY", 0.01, S::share},
    {"zolt_disk", "read_bytes_per_second", "gauge", "bytes_per_second", "disk",
     "Bytes read per second.", "DISK", "DISKREAD", kib, S::value},
    {"zolt_disk", "write_bytes_per_second", "gauge", "bytes_per_second", "disk",
     "Bytes written per second.", "DISK", "DISKWRITE", kib, S::value},
    {"zolt_disk", "transfers_per_second", "gauge", "per_second", "disk",
     "Reads and writes per second.", "DISK", "DISKXFER", 1, S::value},
    {"zolt_disk", "transfer_size_bytes", "gauge", "bytes", "disk",
     "Mean size of a transfer over the interval.", "DISK", "DISKBSIZE", kib, S::value},
    // DGBUSY ... DGXFER, one series per disk group.
    {"zolt_disk_group", "busy_ratio", "gauge", "ratio", "group",
     "Mean share of the interval the group's disks were busy (0-1).", "DG", "DGBUSY", 0.01,
     S::share},
    {"zolt_disk_group", "read_bytes_per_second", "gauge", "bytes_per_second", "group",
     "Bytes the group's disks read per second.", "DG", "DGREAD", kib, S::value},
    {"zolt_disk_group", "write_bytes_per_second", "gauge", "bytes_per_second", "group",
     "Bytes the group's disks wrote per second.", "DG", "DGWRITE", kib, S::value},
    {"zolt_disk_group", "transfer_size_bytes", "gauge", "bytes", "group",
     "Mean size of a transfer of the group's disks.", "DG", "DGSIZE", kib, S::value},
    {"zolt_disk_group", "transfers_per_second", "gauge", "per_second", "group",
     "Reads and writes of the group's disks per second.", "DG", "DGXFER", 1, S::value},
    // NET and NETPACKET, one series per interface.
    {"zolt_net", "read_bytes_per_second", "gauge", "bytes_per_second", "interface",
     "Bytes received per second.", "NET", "-read-KB/s", kib, S::value},
    {"zolt_net", "write_bytes_per_second", "gauge", "bytes_per_second", "interface",
     "Bytes sent per second.", "NET", "-write-KB/s", kib, S::value},
    {"zolt_net", "read_packets_per_second", "gauge", "packets_per_second", "interface",
     "Packets received per second.", "NETPACKET", "-read/s", 1, S::value},
    {"zolt_net", "write_packets_per_second", "gauge", "packets_per_second", "interface",
     "Packets sent per second.", "NETPACKET", "-write/s", 1, S::value},
    // NFSCLIV2 ... NFSSVRV3
    {"zolt_nfs", "calls_per_second", "gauge", "per_second", "side,version,operation",
     "NFS calls per second of one operation.", "NFS", "", 1, S::value},
    // JFSFILE
    {"zolt_filesystem", "used_ratio", "gauge", "ratio", "filesystem",
     "Share of the filesystem's space in use (0-1).", "JFSFILE", "JFSFILE", 0.01, S::share},
    // TOP: the processes of each snapshot.
    {"zolt_process", "cpu_ratio", "gauge", "ratio", "pid,command",
     "CPU time of the process over the interval, in CPUs (1 is one CPU all the time).", "TOP",
     "%CPU", 0.01, S::value},
    {"zolt_process", "user_ratio", "gauge", "ratio", "pid,command",
     "CPU time of the process in user mode over the interval, in CPUs.", "TOP", "%Usr", 0.01,
     S::value},
    {"zolt_process", "sys_ratio", "gauge", "ratio", "pid,command",
     "CPU time of the process in the kernel over the interval, in CPUs.", "TOP", "%Sys", 0.01,
     S::value},
    {"zolt_process", "size_bytes", "gauge", "bytes", "pid,command",
     "Virtual size of the process (statm pages taken as 4 KiB, as recorded).", "TOP", "Size", kib,
     S::value},
    {"zolt_process", "resident_bytes", "gauge", "bytes", "pid,command",
     "Resident set of the process (statm pages taken as 4 KiB).", "TOP", "ResSet", kib, S::value},
    {"zolt_process", "text_bytes", "gauge", "bytes", "pid,command",
     "Text (code) of the process (statm pages taken as 4 KiB).", "TOP", "ResText", kib, S::value},
    {"zolt_process", "data_bytes", "gauge", "bytes", "pid,command",
     "Data and stack of the process (statm pages taken as 4 KiB).", "TOP", "ResData", kib,
     S::value},
    {"zolt_process", "shared_lib_bytes", "gauge", "bytes", "pid,command",
     "Shared pages of the process (statm pages taken as 4 KiB).", "TOP", "ShdLib", kib, S::value},
    {"zolt_process", "minor_faults_per_second", "gauge", "per_second", "pid,command",
     "Minor page faults of the process per second.", "TOP", "MinorFault", 1, S::value},
    {"zolt_process", "major_faults_per_second", "gauge", "per_second", "pid,command",
     "Major page faults of the process per second.", "TOP", "MajorFault", 1, S::value},
};

namespace {

std::vector<const family *> of_tag(const char *tag) {
    std::vector<const family *> out;
    for (const auto &f : families)
        if (std::strcmp(f.tag, tag) == 0) out.push_back(&f);
    return out;
}

struct maker {
    const recording &rec;
    export_model &m;
    std::vector<double> intervals, gaps; // per snapshot of m.snaps

    measurement &add(const std::string &name) {
        m.measurements.push_back({name, {}});
        return m.measurements.back();
    }

    table &own(const table &like) {
        table &t = m.own.emplace_back();
        t.columns = like.columns;
        t.spans.assign(like.slots(), {0, 0});
        return t;
    }

    // A table made of another, value by value in snapshot order: f(i, col) for
    // the snapshot m.snaps[i].
    template <class F> const table *derived(const table &t, F f) {
        table &o = own(t);
        std::vector<double> row(t.columns.size());
        for (size_t i = 0; i < m.snaps.size(); i++) {
            if (!t.width(m.snaps[i])) continue;
            for (size_t c = 0; c < row.size(); c++) row[c] = f(i, c);
            o.add(m.snaps[i], row.data(), row.size());
        }
        return &o;
    }

    // A section whose columns are statistics: one field per family of the tag.
    void columns(const char *tag) {
        const table *t = rec.find(tag);
        if (!t) return;
        const table *rates = nullptr;
        entity e;
        for (const family *f : of_tag(tag)) {
            auto it = std::find(t->columns.begin(), t->columns.end(), f->column);
            if (it == t->columns.end()) continue;
            size_t c = static_cast<size_t>(it - t->columns.begin());
            const table *from = t;
            if (f->from == source::growth) {
                if (!rates)
                    rates = derived(*t, [&](size_t i, size_t col) {
                        double v = t->at(m.snaps[i], col);
                        return v >= 0 && intervals[i] > 0 ? v / intervals[i] : NAN;
                    });
                from = rates;
            } else if (f->from == source::pool_idle) {
                from = pool_idle(*t, c);
                if (!from) continue;
            }
            e.fields.push_back({f, from, c});
        }
        if (!e.fields.empty())
            add(e.fields.front().fam->measurement).entities.push_back(std::move(e));
    }

    const table *pool_idle(const table &t, size_t col);
    const table *tick_shares(const table &t);
    void cpu();
    void entities(const char *tag, const std::string &label);
    void network();
    void nfs();
    void processes();
};

std::vector<std::pair<int, const table *>> numbered(const recording &rec,
                                                    const std::string &prefix) {
    std::vector<std::pair<int, const table *>> out;
    for (const auto &[tag, t] : rec.tables) {
        long long n;
        if (tag.rfind(prefix, 0) == 0 &&
            whole_number(std::string_view(tag).substr(prefix.size()), 0, 1 << 30, n))
            out.emplace_back(static_cast<int>(n), &t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The pool's idle time counts timebase ticks: its growth over the timebase
// and the seconds between two snapshots is the number of idle processors.
const table *maker::pool_idle(const table &t, size_t col) {
    double timebase = rec.timebase();
    if (timebase <= 0) return nullptr;
    return derived(t, [&](size_t i, size_t c) -> double {
        if (c != col || i == 0) return NAN;
        double a = t.at(m.snaps[i - 1], c), b = t.at(m.snaps[i], c);
        return b >= 0 && a > 0 && b >= a && gaps[i] > 0 ? (b - a) / gaps[i] / timebase : NAN;
    });
}

// Each tick counter's share of its own row: zolt -Z records the ticks of
// each interval, not running totals. A row without a tick has no shares.
const table *maker::tick_shares(const table &t) {
    return derived(t, [&](size_t i, size_t c) -> double {
        const double *r = t.row(m.snaps[i]);
        size_t n = t.columns.size();
        if (!r || t.width(m.snaps[i]) < n) return NAN;
        double sum = 0;
        for (size_t k = 0; k < n; k++) {
            if (!(r[k] >= 0)) return NAN; // a count that went wrong leaves the row without shares
            sum += r[k];
        }
        return sum > 0 ? r[c] / sum : NAN;
    });
}

void maker::cpu() {
    auto cpus = numbered(rec, "CPU");
    const table *all = rec.find("CPU_ALL");
    auto shares = of_tag("CPU");
    if (all || !cpus.empty()) {
        measurement &me = add("zolt_cpu");
        auto one = [&](const std::string &label, const table *t) {
            entity e{{{"cpu", label}}, {}};
            for (size_t c = 0; c < shares.size(); c++) e.fields.push_back({shares[c], t, c});
            me.entities.push_back(std::move(e));
        };
        if (all) one("all", all);
        for (const auto &[n, t] : cpus) one(std::to_string(n), t);
    }
    auto ticks = numbered(rec, "CPUTICKS");
    const table *tall = rec.find("CPUTICKS_ALL");
    if (!tall && ticks.empty()) return;
    measurement &me = add("zolt_cpu_ticks");
    auto modes = of_tag("CPUTICKS");
    auto one = [&](const std::string &label, const table *t) {
        entity e{{{"cpu", label}}, {}};
        const table *s = tick_shares(*t);
        for (const family *f : modes) {
            auto it = std::find(t->columns.begin(), t->columns.end(), f->column);
            if (it != t->columns.end())
                e.fields.push_back({f, s, static_cast<size_t>(it - t->columns.begin())});
        }
        me.entities.push_back(std::move(e));
    };
    if (tall) one("all", tall);
    for (const auto &[n, t] : ticks) one(std::to_string(n), t);
}

// Tables of the same kind of entity (disks, disk groups): one field per table,
// one entity per column.
void maker::entities(const char *tag, const std::string &label) {
    std::map<std::string, size_t> place;
    auto kinds = of_tag(tag);
    measurement me{kinds.front()->measurement, {}};
    for (const family *f : kinds) {
        const table *t = rec.find(f->column);
        if (!t) continue;
        std::vector<std::string>
            seen; // a name the table holds twice (a mount over a mount) counts once
        for (size_t c = 0; c < t->columns.size(); c++) {
            if (std::find(seen.begin(), seen.end(), t->columns[c]) != seen.end()) continue;
            seen.push_back(t->columns[c]);
            auto [it, fresh] = place.emplace(t->columns[c], me.entities.size());
            if (fresh) me.entities.push_back({{{label, t->columns[c]}}, {}});
            me.entities[it->second].fields.push_back({f, t, c});
        }
    }
    if (!me.entities.empty()) m.measurements.push_back(std::move(me));
}

void maker::network() {
    std::map<std::string, size_t> place;
    measurement me{"zolt_net", {}};
    std::vector<const family *> kinds = of_tag("NET"), packets = of_tag("NETPACKET");
    kinds.insert(kinds.end(), packets.begin(), packets.end());
    for (const char *tag : {"NET", "NETPACKET"}) {
        const table *t = rec.find(tag);
        if (!t) continue;
        for (size_t c = 0; c < t->columns.size(); c++) {
            const std::string &col = t->columns[c];
            for (const family *f : kinds) {
                size_t len = std::strlen(f->column);
                if (std::strcmp(f->tag, tag) != 0 || col.size() <= len ||
                    col.compare(col.size() - len, len, f->column) != 0)
                    continue;
                std::string name = col.substr(0, col.size() - len);
                name.erase(0, name.find_first_not_of(' '));
                name.erase(name.find_last_not_of(' ') + 1);
                auto [it, fresh] = place.emplace(name, me.entities.size());
                if (fresh) me.entities.push_back({{{"interface", name}}, {}});
                me.entities[it->second].fields.push_back({f, t, c});
                break;
            }
        }
    }
    if (!me.entities.empty()) m.measurements.push_back(std::move(me));
}

void maker::nfs() {
    static const char *const kinds[][3] = {{"NFSCLIV2", "client", "2"},
                                           {"NFSSVRV2", "server", "2"},
                                           {"NFSCLIV3", "client", "3"},
                                           {"NFSSVRV3", "server", "3"}};
    const family *calls = of_tag("NFS").front();
    measurement me{calls->measurement, {}};
    for (const auto &k : kinds) {
        const table *t = rec.find(k[0]);
        if (!t) continue;
        for (size_t c = 0; c < t->columns.size(); c++)
            me.entities.push_back(
                {{{"side", k[1]}, {"version", k[2]}, {"operation", t->columns[c]}},
                 {{calls, t, c}}});
    }
    if (!me.entities.empty()) m.measurements.push_back(std::move(me));
}

void maker::processes() {
    if (rec.top.empty()) return;
    auto fields = of_tag("TOP");
    std::map<int, table *> by_pid;
    std::map<int, std::string> command;
    std::map<int, size_t> rows; // room for each process' rows at once
    for (const auto &r : rec.top) rows[r.pid]++;
    for (const auto &r : rec.top) {
        table *&t = by_pid[r.pid];
        if (!t) {
            t = &m.own.emplace_back();
            command[r.pid] = r.command;
            t->cells.reserve(rows[r.pid] * 10);
        }
        t->add(r.snap, r.values, 10, true);
    }
    measurement &me = add(fields.front()->measurement);
    for (const auto &[pid, t] : by_pid) {
        entity e{{{"pid", std::to_string(pid)}, {"command", command[pid]}}, {}};
        for (size_t c = 0; c < fields.size() && c < 10; c++) e.fields.push_back({fields[c], t, c});
        me.entities.push_back(std::move(e));
    }
}

bool usable(const field_ref &f, int snap, double &v) {
    v = f.t->at(snap, f.col);
    if (std::isnan(v) || std::isinf(v)) return false;
    switch (f.fam->from) {
    case source::level:
        // A value that could not be read may also come as -0.0 (-1 kB in MB).
        if (std::signbit(v)) return false;
        break;
    case source::share:
        if (v < 0 || v > 100) return false;
        break;
    default: break;
    }
    if (f.fam->scale != 1) {
        // Fifteen digits hold every recorded figure: 70.2 % is 0.702, not 0.7020000000000001.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.15g", v * f.fam->scale);
        v = std::strtod(buf, nullptr);
    }
    return true;
}

std::string om_label(const std::string &s) {
    std::string o;
    for (char c : s) {
        if (c == '\\' || c == '"') o += '\\';
        if (c == '\n') {
            o += "\\n";
            continue;
        }
        o += c;
    }
    return o;
}

std::string om_labels(const export_model &m, const entity &e) {
    std::string o;
    auto one = [&](const std::string &k, const std::string &v) {
        o += (o.empty() ? "{" : ",") + k + "=\"" + om_label(v) + "\"";
    };
    if (!m.host.empty()) one("host", m.host);
    for (const auto &[k, v] : e.labels) one(k, v);
    return o.empty() ? o : o + "}";
}

std::string influx_escape(const std::string &s) {
    std::string o;
    for (char c : s) {
        if (c == ',' || c == ' ' || c == '=' || c == '\\') o += '\\';
        o += c == '\n' ? ' ' : c;
    }
    return o;
}

} // namespace

export_model build_export(const recording &rec) {
    export_model m;
    m.host = rec.value("host");
    m.snaps = rec.snapshots();
    for (int s : m.snaps) m.times.push_back(rec.when(s));
    maker k{rec, m, measured_intervals(rec, m.snaps), snapshot_gaps(rec, m.snaps)};
    k.cpu();
    k.columns("LPAR");
    k.columns("MEM");
    k.columns("HUGEPAGES");
    k.columns("VM");
    k.columns("PROC");
    k.entities("DISK", "disk");
    k.entities("DG", "group");
    k.network();
    k.nfs();
    k.entities("JFSFILE", "filesystem");
    k.processes();
    return m;
}

void write_openmetrics(const export_model &m, FILE *out) {
    for (const auto &me : m.measurements) {
        std::vector<const family *> fams;
        for (const auto &e : me.entities)
            for (const auto &f : e.fields)
                if (std::find(fams.begin(), fams.end(), f.fam) == fams.end()) fams.push_back(f.fam);
        for (const family *fam : fams) {
            auto samples = [&](auto &&each) {
                for (const auto &e : me.entities)
                    for (const auto &f : e.fields)
                        if (f.fam == fam)
                            for (size_t i = 0; i < m.snaps.size(); i++) {
                                double v;
                                if (usable(f, m.snaps[i], v) && !each(e, v, m.times[i])) return;
                            }
            };
            bool any = false; // a family with no sample is left out
            samples([&](const entity &, double, double) { return !(any = true); });
            if (!any) continue;
            std::string family = fam->name();
            std::fprintf(out, "# TYPE %s %s\n", family.c_str(), fam->type);
            if (*fam->unit) std::fprintf(out, "# UNIT %s %s\n", family.c_str(), fam->unit);
            std::fprintf(out, "# HELP %s %s\n", family.c_str(), fam->help);
            const entity *last = nullptr;
            std::string head;
            samples([&](const entity &e, double v, double t) {
                if (&e != last) head = family + om_labels(m, e) + " ";
                last = &e;
                std::fprintf(out, "%s%s %s\n", head.c_str(), short_number(v).c_str(),
                             short_number(t).c_str());
                return true;
            });
        }
    }
    std::fputs("# EOF\n", out);
}

void write_influx(const export_model &m, FILE *out) {
    std::string host = m.host.empty() ? "" : ",host=" + influx_escape(m.host);
    // Nanoseconds from the whole seconds and the microseconds: a double holds
    // no nanosecond count of today exactly.
    std::vector<std::string> stamps;
    for (double t : m.times) {
        double whole = std::floor(t);
        long long micro = std::llround((t - whole) * 1e6);
        char buf[48];
        std::snprintf(buf, sizeof buf, "%lld%06lld000",
                      static_cast<long long>(whole) + micro / 1000000, micro % 1000000);
        stamps.push_back(buf);
    }
    for (const auto &me : m.measurements) {
        for (const auto &e : me.entities) {
            std::string key = me.name + host;
            for (const auto &[k, v] : e.labels)
                if (!v.empty()) key += "," + k + "=" + influx_escape(v);
            for (size_t i = 0; i < m.snaps.size(); i++) {
                std::string fields;
                for (const auto &f : e.fields) {
                    double v;
                    if (usable(f, m.snaps[i], v))
                        fields += (fields.empty() ? "" : ",") + std::string(f.fam->field) + "=" +
                                  short_number(v);
                }
                if (!fields.empty())
                    std::fprintf(out, "%s %s %s\n", key.c_str(), fields.c_str(), stamps[i].c_str());
            }
        }
    }
}

} // namespace report
