// The virtual memory section, from /proc/vmstat.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/counter.h"
#include "kernel/kernel_file.h"
#include "kernel/proc_cache.h"
#include "kernel/system.h"
#include "record/line.h"
#include "screen/screen.h"
#include <string_view>

#include "stats/memory/memory.h"

namespace {

struct vm_key {
    const char *key;
    long long vm_stat::*field;
};

#define VM_KEY(name)                                                                               \
    { #name, &vm_stat::name }
// In the order of the record's fields.
const vm_key vm_keys[] = {
    VM_KEY(nr_dirty),
    VM_KEY(nr_writeback),
    VM_KEY(nr_unstable),
    VM_KEY(nr_page_table_pages),
    VM_KEY(nr_mapped),
    VM_KEY(nr_slab),
    VM_KEY(pgpgin),
    VM_KEY(pgpgout),
    VM_KEY(pswpin),
    VM_KEY(pswpout),
    VM_KEY(pgalloc_high),
    VM_KEY(pgalloc_normal),
    VM_KEY(pgalloc_dma),
    VM_KEY(pgfree),
    VM_KEY(pgactivate),
    VM_KEY(pgdeactivate),
    VM_KEY(pgfault),
    VM_KEY(pgmajfault),
    VM_KEY(pgrefill_high),
    VM_KEY(pgrefill_normal),
    VM_KEY(pgrefill_dma),
    VM_KEY(pgsteal_high),
    VM_KEY(pgsteal_normal),
    VM_KEY(pgsteal_dma),
    VM_KEY(pgscan_kswapd_high),
    VM_KEY(pgscan_kswapd_normal),
    VM_KEY(pgscan_kswapd_dma),
    VM_KEY(pgscan_direct_high),
    VM_KEY(pgscan_direct_normal),
    VM_KEY(pgscan_direct_dma),
    VM_KEY(pginodesteal),
    VM_KEY(slabs_scanned),
    VM_KEY(kswapd_steal),
    VM_KEY(kswapd_inodesteal),
    VM_KEY(pageoutrun),
    VM_KEY(allocstall),
    VM_KEY(pgrotated),
};
#undef VM_KEY
constexpr int vm_key_count = sizeof(vm_keys) / sizeof(vm_keys[0]);
static_assert(vm_key_count == 37, "one key per field");

static_assert(sizeof(vm_stat) == 37 * sizeof(long long), "one field per key");

// The keys by a hash of their names, so that each line of a file of some two
// hundred is matched with one comparison at most.
constexpr size_t vm_slots = 128; // a power of two, over three times the keys

// FNV-1a, 64 bits on every target, so the table is laid out alike.
size_t vm_hash(const char *s, size_t n) {
    std::uint64_t h = 14695981039346656037ULL;
    for (size_t i = 0; i < n; i++) h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211ULL;
    return static_cast<size_t>(h & (vm_slots - 1));
}

const std::array<std::int16_t, vm_slots> &vm_table() {
    static const std::array<std::int16_t, vm_slots> table = [] {
        std::array<std::int16_t, vm_slots> t;
        t.fill(-1);
        for (int i = 0; i < vm_key_count; i++) {
            size_t at = vm_hash(vm_keys[i].key, strlen(vm_keys[i].key));
            while (t[at] >= 0) at = (at + 1) & (vm_slots - 1);
            t[at] = static_cast<std::int16_t>(i);
        }
        return t;
    }();
    return table;
}

// The place in vm_keys of the key that is exactly the `n` characters at s,
// or -1.
int vm_key_index(const char *s, size_t n) {
    const auto &table = vm_table();
    for (size_t at = vm_hash(s, n);; at = (at + 1) & (vm_slots - 1)) {
        int k = table[at];
        if (k < 0) return -1;
        const char *key = vm_keys[k].key;
        if (strncmp(key, s, n) == 0 && key[n] == 0) return k;
    }
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The first six keys are levels, the others event counts.
constexpr int vm_level_count = 6;

// The record's columns, in the header's order, which is not the order of the
// fields: the levels, the general page counters, pginodesteal ... pgrotated,
// then the per-zone counters.
#define VM_COL(name) &vm_stat::name
long long vm_stat::*const vm_columns[] = {
    VM_COL(nr_dirty),
    VM_COL(nr_writeback),
    VM_COL(nr_unstable),
    VM_COL(nr_page_table_pages),
    VM_COL(nr_mapped),
    VM_COL(nr_slab),
    VM_COL(pgpgin),
    VM_COL(pgpgout),
    VM_COL(pswpin),
    VM_COL(pswpout),
    VM_COL(pgfree),
    VM_COL(pgactivate),
    VM_COL(pgdeactivate),
    VM_COL(pgfault),
    VM_COL(pgmajfault),
    VM_COL(pginodesteal),
    VM_COL(slabs_scanned),
    VM_COL(kswapd_steal),
    VM_COL(kswapd_inodesteal),
    VM_COL(pageoutrun),
    VM_COL(allocstall),
    VM_COL(pgrotated),
    VM_COL(pgalloc_high),
    VM_COL(pgalloc_normal),
    VM_COL(pgalloc_dma),
    VM_COL(pgrefill_high),
    VM_COL(pgrefill_normal),
    VM_COL(pgrefill_dma),
    VM_COL(pgsteal_high),
    VM_COL(pgsteal_normal),
    VM_COL(pgsteal_dma),
    VM_COL(pgscan_kswapd_high),
    VM_COL(pgscan_kswapd_normal),
    VM_COL(pgscan_kswapd_dma),
    VM_COL(pgscan_direct_high),
    VM_COL(pgscan_direct_normal),
    VM_COL(pgscan_direct_dma),
};
#undef VM_COL
static_assert(sizeof(vm_columns) / sizeof(vm_columns[0]) == vm_key_count, "every field once");

} // namespace

long long vm_stat::*vm_field(const char *key) {
    for (const vm_key &k : vm_keys)
        if (strcmp(k.key, key) == 0) return k.field;
    fprintf(stderr, "zolt: no vmstat key %s\n", key);
    abort();
}

long long vm_stat::*vm_field_named(std::string_view key) {
    for (const vm_key &k : vm_keys)
        if (key == k.key) return k.field;
    return nullptr;
}

long long read_vmline(const char *line, const char *key) {
    size_t n = strlen(key);
    if (strncmp(line, key, n) != 0 || !blank(line[n])) return -1;
    const char *s = line + n + 1;
    while (blank(*s)) s++;
    // Never across the end of the line into the next one.
    if (*s == '\n') return -1;
    char *end;
    long long v = strtoll(s, &end, 10);
    return end == s ? -1 : v;
}

// Each field from the line of its own key wherever that stands, the first
// such line if there were several.
vm_stat parse_vmstat(const char *text) {
    vm_stat v;
    for (const vm_key &k : vm_keys) v.*k.field = -1;
    bool seen[vm_key_count] = {};
    for (const char *s = text; *s;) {
        size_t n = strcspn(s, " \t\n");
        int k = vm_key_index(s, n);
        if (k >= 0 && !seen[k]) {
            v.*vm_keys[k].field = read_vmline(s, vm_keys[k].key);
            seen[k] = true;
        }
        s = strchr(s, '\n');
        if (!s) break;
        s++;
    }
    return v;
}

// Kept open like the other system files: the kernel writes the text anew for
// every read from offset 0.
static kernel_file vmstat_file("/proc/vmstat");

int read_vmstat() {
    if (vmstat_file.read() != kread::ok) return -1;
    p->vm = parse_vmstat(vmstat_file.text());
    return 1;
}

// The growth of a counter over the interval, across a wrap at 2^32; -1, as
// for the counter itself, when either reading has no line for it (a kernel
// that does not keep it), so that "not counted" does not read as "nothing
// happened".
static long long vm_diff(long long now, long long before) {
    if (now < 0 || before < 0) return -1;
    auto then = static_cast<unsigned long long>(before);
    return static_cast<long long>(counter_unwrapped(static_cast<unsigned long long>(now), then) -
                                  then);
}

first_use vm_header;

// A recording without the file stops the section for good; the screen keeps
// saying that the file is missing.
void vm_read(pass_state &ps) {
    if (read_vmstat() > 0) {
        ps.vm_read.note(loop);
    } else {
        ps.vm_read.failed();
        if (!cfg.cursed) cfg.show_vm = 0;
    }
}

// This pass's virtual memory figures: what both writers show.
vm_figures vm_fig;

// A baseline reading (the first, one after the section was off, or after a
// failed read) has no interval behind it: the screen waits for the next, and
// a recording takes the reading as its own baseline, so that its first line
// holds 0 rather than the totals since boot.
void vm_compute(pass_state &ps) {
    vm_figures &f = vm_fig;
    f.read = ps.vm_read.last == loop;
    f.baseline = ps.vm_read.baseline;
    if (!f.read) return;
    const vm_stat &now = p->vm, &before = f.baseline ? p->vm : q->vm;
    for (int i = 0; i < vm_key_count; i++) {
        long long vm_stat::*field = vm_keys[i].field;
        f.change.*field = i < vm_level_count ? now.*field : vm_diff(now.*field, before.*field);
    }
}

static void vm_left_block(const vm_stat &c) {
    mvwprintw(padpage, 1, 0, "nr_dirty    =%9lld pgpgin      =%8lld", c.nr_dirty, c.pgpgin);
    mvwprintw(padpage, 2, 0, "nr_writeback=%9lld pgpgout     =%8lld", c.nr_writeback, c.pgpgout);
    mvwprintw(padpage, 3, 0, "nr_unstable =%9lld pgpswpin    =%8lld", c.nr_unstable, c.pswpin);
    mvwprintw(padpage, 4, 0, "nr_table_pgs=%9lld pgpswpout   =%8lld", c.nr_page_table_pages,
              c.pswpout);
    mvwprintw(padpage, 5, 0, "nr_mapped   =%9lld pgfree      =%8lld", c.nr_mapped, c.pgfree);
    mvwprintw(padpage, 6, 0, "nr_slab     =%9lld pgactivate  =%8lld", c.nr_slab, c.pgactivate);
    mvwprintw(padpage, 7, 0, "                       pgdeactivate=%8lld", c.pgdeactivate);
    mvwprintw(padpage, 8, 0, "allocstall  =%9lld pgfault     =%8lld  kswapd_steal     =%7lld",
              c.allocstall, c.pgfault, c.kswapd_steal);
    mvwprintw(padpage, 9, 0, "pageoutrun  =%9lld pgmajfault  =%8lld  kswapd_inodesteal=%7lld",
              c.pageoutrun, c.pgmajfault, c.kswapd_inodesteal);
    mvwprintw(padpage, 10, 0, "slabs_scanned=%8lld pgrotated   =%8lld  pginodesteal     =%7lld",
              c.slabs_scanned, c.pgrotated, c.pginodesteal);
}

static void vm_zone_block(const vm_stat &c) {
    mvwprintw(padpage, 1, 46, "              High Normal    DMA");
    mvwprintw(padpage, 2, 46, "alloc      %7lld%7lld%7lld", c.pgalloc_high, c.pgalloc_normal,
              c.pgalloc_dma);
    mvwprintw(padpage, 3, 46, "refill     %7lld%7lld%7lld", c.pgrefill_high, c.pgrefill_normal,
              c.pgrefill_dma);
    mvwprintw(padpage, 4, 46, "steal      %7lld%7lld%7lld", c.pgsteal_high, c.pgsteal_normal,
              c.pgsteal_dma);
    mvwprintw(padpage, 5, 46, "scan_kswapd%7lld%7lld%7lld", c.pgscan_kswapd_high,
              c.pgscan_kswapd_normal, c.pgscan_kswapd_dma);
    mvwprintw(padpage, 6, 46, "scan_direct%7lld%7lld%7lld", c.pgscan_direct_high,
              c.pgscan_direct_normal, c.pgscan_direct_dma);
}

// The pad is cleared first: the waiting, failure and value texts differ,
// and a count wider than its field leaves digits behind when it shrinks.
void vm_panel(pass_state &ps) {
    const vm_figures &f = vm_fig;
    werase(padpage);
    section_title(padpage, "Virtual-Memory");
    if (!f.read) {
        mvwprintw(padpage, 2, 2, "Virtual Memory stats not supported with this kernel");
        mvwprintw(padpage, 3, 2, "/proc/vmstat only seems to appear in 2.6 onwards");
    } else if (f.baseline) {
        mvwprintw(padpage, 2, 2, "Please wait - collecting data");
    } else {
        vm_left_block(f.change);
        vm_zone_block(f.change);
    }
    place_panel(padpage, 11, ps);
}

// The header is written with the first line, in either form.
void vm_record(const pass_state &) {
    const vm_figures &f = vm_fig;
    if (!f.read) return;
    if (vm_header.due())
        header_line("VM,Paging and Virtual Memory,nr_dirty,nr_writeback,nr_unstable,"
                    "nr_page_table_pages,nr_mapped,nr_slab,pgpgin,pgpgout,pswpin,pswpout,pgfree,"
                    "pgactivate,pgdeactivate,pgfault,pgmajfault,pginodesteal,slabs_scanned,"
                    "kswapd_steal,kswapd_inodesteal,pageoutrun,allocstall,pgrotated,pgalloc_high,"
                    "pgalloc_normal,pgalloc_dma,pgrefill_high,pgrefill_normal,pgrefill_dma,"
                    "pgsteal_high,pgsteal_normal,pgsteal_dma,pgscan_kswapd_high,"
                    "pgscan_kswapd_normal,pgscan_kswapd_dma,pgscan_direct_high,"
                    "pgscan_direct_normal,pgscan_direct_dma");
    record_line line("VM", "vm");
    for (long long vm_stat::*field : vm_columns) line.add("%lld", f.change.*field);
}

void memory_reset() {
    vmstat_file.close();
    huge_peak = 0;
    huge_header.reset();
    vm_header.reset();
}
