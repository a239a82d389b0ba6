// The memory and large page sections, from /proc/meminfo.
#include "stats/memory/memory.h"

#include <cstdlib>
#include <cstring>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/proc_cache.h"
#include "record/line.h"
#include "record/record.h"
#include "screen/screen.h"

long huge_peak = 0;
first_use huge_header;

namespace {

struct mem_key {
    const char *key;
    long mem_stat::*field;
};

// In the order of the record's fields.
const mem_key mem_keys[] = {
    {"MemTotal", &mem_stat::memtotal},
    {"MemFree", &mem_stat::memfree},
    {"MemShared", &mem_stat::memshared},
    {"Buffers", &mem_stat::buffers},
    {"Cached", &mem_stat::cached},
    {"SwapCached", &mem_stat::swapcached},
    {"Active", &mem_stat::active},
    {"Inactive", &mem_stat::inactive},
    {"HighTotal", &mem_stat::hightotal},
    {"HighFree", &mem_stat::highfree},
    {"LowTotal", &mem_stat::lowtotal},
    {"LowFree", &mem_stat::lowfree},
    {"SwapTotal", &mem_stat::swaptotal},
    {"SwapFree", &mem_stat::swapfree},
    {"Dirty", &mem_stat::dirty},
    {"Writeback", &mem_stat::writeback},
    {"Mapped", &mem_stat::mapped},
    {"Slab", &mem_stat::slab},
    {"Committed_AS", &mem_stat::committed_as},
    {"PageTables", &mem_stat::pagetables},
    {"HugePages_Total", &mem_stat::hugetotal},
    {"HugePages_Free", &mem_stat::hugefree},
    {"Hugepagesize", &mem_stat::hugesize},
};
static_assert(sizeof(mem_keys) / sizeof(mem_keys[0]) == 23, "one key per field");
static_assert(sizeof(mem_stat) == 23 * sizeof(long), "one field per key");

// KB in MB.
double mb(long kb) { return static_cast<double>(kb) * 0.0009765625; }

// A free value of 0 is 0 % free: no swap at all shows 0.0, not a division.
double free_percent(long free, long total) {
    if (free == 0) return 0.0;
    return static_cast<float>(free) * 100.0f / static_cast<float>(total);
}

double huge_percent(long pages, long total) {
    return static_cast<float>(pages) / static_cast<float>(total) * 100.0f;
}

} // namespace

// A prefix match: the key must stand at the start of the line, so "Cached"
// is not the SwapCached line, and the first line in file order wins.
long mem_search(const char *const *line, int lines, const char *key) {
    size_t n = strlen(key);
    for (int i = 0; i < lines; i++) {
        if (n > 0 && line[i][0] != key[0]) continue; // the cheap test first
        if (strncmp(line[i], key, n) != 0) continue;
        const char *s = line[i] + n;
        while (*s == ':' || *s == ' ') s++;
        char *end;
        long v = strtol(s, &end, 10);
        return end == s ? -1 : v;
    }
    return -1;
}

mem_stat parse_meminfo(const char *const *line, int lines) {
    mem_stat m;
    for (const mem_key &k : mem_keys) m.*k.field = mem_search(line, lines, k.key);
    return m;
}

// Every line of the last read, the text after the last newline included; a
// file never read has none.
long proc_mem_search(const char *key) {
    const proc_file &f = proc[P_MEMINFO];
    return mem_search(f.line.data(), static_cast<int>(f.line.size()), key);
}

void proc_mem() {
    for (const mem_key &k : mem_keys) p->mem.*k.field = proc_mem_search(k.key);
}

// This pass's memory figures, in MB and percent: what every writer shows.
memory_figures mem_figures;

// The memory and large page sections both read with this: /proc/meminfo is
// read and parsed once a pass, by whichever of them comes first.
void memory_read(pass_state &) {
    if (proc_read_pass(P_MEMINFO)) proc_mem();
}

void memory_compute(pass_state &) {
    const mem_stat &m = p->mem;
    memory_figures &f = mem_figures;
    f.total = {mb(m.memtotal), mb(m.hightotal), mb(m.lowtotal), mb(m.swaptotal)};
    f.free = {mb(m.memfree), mb(m.highfree), mb(m.lowfree), mb(m.swapfree)};
    f.free_percent = {free_percent(m.memfree, m.memtotal), free_percent(m.highfree, m.hightotal),
                      free_percent(m.lowfree, m.lowtotal), free_percent(m.swapfree, m.swaptotal)};
    f.shared = mb(m.memshared);
    f.cached = mb(m.cached);
    f.active = mb(m.active);
    f.buffers = mb(m.buffers);
    f.swapcached = mb(m.swapcached);
    f.inactive = mb(m.inactive);
    f.dirty = mb(m.dirty);
    f.writeback = mb(m.writeback);
    f.mapped = mb(m.mapped);
    f.slab = mb(m.slab);
    f.committed_as = mb(m.committed_as);
    f.pagetables = mb(m.pagetables);
}

void memory_panel(pass_state &ps) {
    const memory_figures &f = mem_figures;
    werase(padmem);
    section_title(padmem, "Memory Stats");
    mvwprintw(padmem, 1, 1, "               RAM     High      Low     Swap");
    mvwprintw(padmem, 2, 1, "Total MB    %8.1f %8.1f %8.1f %8.1f ", f.total[0], f.total[1],
              f.total[2], f.total[3]);
    mvwprintw(padmem, 3, 1, "Free  MB    %8.1f %8.1f %8.1f %8.1f ", f.free[0], f.free[1], f.free[2],
              f.free[3]);
    mvwprintw(padmem, 4, 1, "Free Percent %7.1f%% %7.1f%% %7.1f%% %7.1f%% ", f.free_percent[0],
              f.free_percent[1], f.free_percent[2], f.free_percent[3]);
    mvwprintw(padmem, 5, 1, "            MB                  MB                  MB");
    mvwprintw(padmem, 6, 1, "                     Cached=%8.1f     Active=%8.1f", f.cached,
              f.active);
    mvwprintw(padmem, 7, 1, "Buffers=%8.1f Swapcached=%8.1f  Inactive =%8.1f", f.buffers,
              f.swapcached, f.inactive);
    mvwprintw(padmem, 8, 1, "Dirty  =%8.1f Writeback =%8.1f  Mapped   =%8.1f", f.dirty, f.writeback,
              f.mapped);
    mvwprintw(padmem, 9, 1, "Slab   =%8.1f Commit_AS =%8.1f PageTables=%8.1f", f.slab,
              f.committed_as, f.pagetables);
    place_panel(padmem, 10, ps);
}

// The bigfree column is not measured here: always -1.0.
void memory_record(const pass_state &) {
    const memory_figures &f = mem_figures;
    record_line line("MEM", "mem");
    for (double v : f.total) line.add("%.1f", v);
    for (double v : f.free) line.add("%.1f", v);
    for (double v : {f.shared, f.cached, f.active, -1.0, f.buffers, f.swapcached, f.inactive})
        line.add("%.1f", v);
}

void mem_header() {
    header_line("MEM,Memory MB %s,memtotal,hightotal,lowtotal,swaptotal,memfree,highfree,lowfree,"
                "swapfree,memshared,cached,active,bigfree,buffers,swapcached,inactive",
                cfg.run_name);
}

// This pass's large page figures: what both writers show.
large_figures large_fig;

// The peak is the screen's own: a recording shows none, so it rises only
// there.
void large_compute(pass_state &) {
    const mem_stat &m = p->mem;
    large_figures &f = large_fig;
    f.present = m.hugetotal >= 1;
    f.total = m.hugetotal;
    f.free = m.hugefree;
    f.used = m.hugetotal - m.hugefree;
    f.size_kb = m.hugesize;
    f.size_mb = mb(m.hugesize);
    if (f.present) {
        f.used_percent = huge_percent(f.used, f.total);
        f.free_percent = huge_percent(f.free, f.total);
        if (cfg.cursed && f.used > huge_peak) huge_peak = f.used;
    }
    f.peak = huge_peak;
}

// The pad is cleared first: the two texts differ, and huge pages may be set
// up or given back during the run.
void large_panel(pass_state &ps) {
    const large_figures &f = large_fig;
    werase(padlarge);
    section_title(padlarge, "Large (Huge) Page Stats");
    if (!f.present) {
        mvwprintw(padlarge, 1, 1, " There are no Huge Pages");
        mvwprintw(padlarge, 2, 1, " - see /proc/meminfo");
    } else {
        mvwprintw(padlarge, 1, 1, "Total Pages=%7ld   100.0%%   Huge Page Size =%ld KB", f.total,
                  f.size_kb);
        mvwprintw(padlarge, 2, 1, "Used  Pages=%7ld   %5.1f%%   Used Pages Peak=%-8ld", f.used,
                  f.used_percent, f.peak);
        mvwprintw(padlarge, 3, 1, "Free  Pages=%7ld   %5.1f%%", f.free, f.free_percent);
    }
    place_panel(padlarge, 4, ps);
}

// Written in this form with or without rrdtool, and only while huge pages
// exist.
void large_record(const pass_state &) {
    const large_figures &f = large_fig;
    if (!f.present) return;
    if (huge_header.due())
        header_line("HUGEPAGES,Huge Page Use %s,HugeTotal,HugeFree,HugeSizeMB", cfg.run_name);
    record_line line("HUGEPAGES", nullptr, line_csv_always);
    line.add("%ld", f.total);
    line.add("%ld", f.free);
    line.add("%.1f", f.size_mb);
}
