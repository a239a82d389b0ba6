// The memory section's figures from a recording's MEM line. The line holds
// no dirty, writeback, mapped, slab, committed or page table figures: those
// are marked unknown (NaN), never 0.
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
