// The memory section's figures from a recording's MEM line. The line holds
// no dirty, writeback, mapped, slab, committed or page table figures: those
// are marked unknown (NaN), never 0.
#include <algorithm>
#include <cmath>

#include "core/replayed.h"
#include "stats/memory/memory.h"

// A key the kernel file lacked (-1 KB) was recorded as -0.0 MB.
static double kb_of(double mb) { return mb == 0 && std::signbit(mb) ? -1.0 : mb * 1024.0; }

// As the live panel takes it, from the figures as recorded (to 0.1 MB).
static double percent_of(double free_mb, double total_mb) {
    double free = kb_of(free_mb), total = kb_of(total_mb);
    if (free == 0) return 0.0;
    return free * 100.0 / total;
}

const char *memory_replay(const report::recording &rec, int slot, pass_state &) {
    size_t n;
    const double *v = recorded_row(rec, "MEM", slot, n);
    if (!v || n < 15) return "no MEM line in this snapshot";
    memory_figures &f = mem_figures;
    f.total = {v[0], v[1], v[2], v[3]};
    f.free = {v[4], v[5], v[6], v[7]};
    for (size_t i = 0; i < 4; i++) f.free_percent[i] = percent_of(f.free[i], f.total[i]);
    f.shared = v[8];
    f.cached = v[9];
    f.active = v[10];
    f.buffers = v[12];
    f.swapcached = v[13];
    f.inactive = v[14];
    f.dirty = f.writeback = f.mapped = f.slab = f.committed_as = f.pagetables = NAN;
    return nullptr;
}

// As the live panel takes a share of the huge pages.
static double pages_percent(long pages, long total) {
    return static_cast<float>(pages) / static_cast<float>(total) * 100.0f;
}

// A HUGEPAGES line is written only while huge pages exist.
const char *large_replay(const report::recording &rec, int slot, pass_state &) {
    if (replay_restart) huge_peak = 0;
    size_t n;
    const double *v = recorded_row(rec, "HUGEPAGES", slot, n);
    large_figures &f = large_fig;
    f.present = v && n >= 3 && v[0] >= 1;
    if (!f.present) return nullptr;
    f.total = static_cast<long>(v[0]);
    f.free = std::isnan(v[1]) ? -1 : static_cast<long>(v[1]);
    f.used = f.total - f.free;
    f.size_mb = v[2];
    f.size_kb = std::lround(v[2] * 1024.0);
    f.used_percent = pages_percent(f.used, f.total);
    f.free_percent = pages_percent(f.free, f.total);
    huge_peak = std::max(huge_peak, f.used);
    f.peak = huge_peak;
    return nullptr;
}

// The levels and the interval's events, by the names of the VM header.
const char *vm_replay(const report::recording &rec, int slot, pass_state &) {
    const report::table *t = rec.find("VM");
    vm_figures &f = vm_fig;
    f.read = t && t->width(slot);
    f.baseline = false;
    if (!f.read) return "no VM line in this snapshot";
    for (size_t c = 0; c < t->columns.size(); c++)
        if (long long vm_stat::*field = vm_field_named(t->columns[c])) {
            double v = t->at(slot, c);
            f.change.*field = std::isnan(v) ? -1 : static_cast<long long>(v);
        }
    return nullptr;
}
