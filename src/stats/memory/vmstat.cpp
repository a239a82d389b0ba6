// The virtual memory section, from /proc/vmstat.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "control/settings.h"
#include "control/snapshot.h"
#include "kernel/counter.h"
#include "kernel/kernel_file.h"
#include "kernel/proc_cache.h"
#include "kernel/system.h"
#include "record/record.h"
#include "screen/screen.h"
#include "stats/memory/memory.h"

namespace {

struct vm_key {
    const char *key;
    long long vm_stat::*field;
};

#define VM_KEY(name) {#name, &vm_stat::name}
// In the order of the record's fields.
const vm_key vm_keys[] = {
    VM_KEY(nr_dirty),           VM_KEY(nr_writeback),         VM_KEY(nr_unstable),
    VM_KEY(nr_page_table_pages), VM_KEY(nr_mapped),           VM_KEY(nr_slab),
    VM_KEY(pgpgin),             VM_KEY(pgpgout),              VM_KEY(pswpin),
    VM_KEY(pswpout),            VM_KEY(pgalloc_high),         VM_KEY(pgalloc_normal),
    VM_KEY(pgalloc_dma),        VM_KEY(pgfree),               VM_KEY(pgactivate),
    VM_KEY(pgdeactivate),       VM_KEY(pgfault),              VM_KEY(pgmajfault),
    VM_KEY(pgrefill_high),      VM_KEY(pgrefill_normal),      VM_KEY(pgrefill_dma),
    VM_KEY(pgsteal_high),       VM_KEY(pgsteal_normal),       VM_KEY(pgsteal_dma),
    VM_KEY(pgscan_kswapd_high), VM_KEY(pgscan_kswapd_normal), VM_KEY(pgscan_kswapd_dma),
    VM_KEY(pgscan_direct_high), VM_KEY(pgscan_direct_normal), VM_KEY(pgscan_direct_dma),
    VM_KEY(pginodesteal),       VM_KEY(slabs_scanned),        VM_KEY(kswapd_steal),
    VM_KEY(kswapd_inodesteal),  VM_KEY(pageoutrun),           VM_KEY(allocstall),
    VM_KEY(pgrotated),
};
#undef VM_KEY
constexpr int vm_key_count = sizeof(vm_keys) / sizeof(vm_keys[0]);
static_assert(vm_key_count == 37, "one key per field");
static_assert(sizeof(vm_stat) == 37 * sizeof(long long), "one field per key");

// The keys' places in vm_keys in the order of their names, so that each line
// of a file of some two hundred is matched in a few comparisons.
const std::array<int, vm_key_count> &vm_sorted() {
    static const std::array<int, vm_key_count> order = [] {
        std::array<int, vm_key_count> o;
        for (int i = 0; i < vm_key_count; i++) o[i] = i;
        std::sort(o.begin(), o.end(),
                  [](int a, int b) { return strcmp(vm_keys[a].key, vm_keys[b].key) < 0; });
        return o;
    }();
    return order;
}

// The place in vm_keys of the key that is exactly the `n` characters at s,
// or -1.
int vm_key_index(const char *s, size_t n) {
    const auto &order = vm_sorted();
    int lo = 0, hi = vm_key_count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const char *key = vm_keys[order[mid]].key;
        int c = strncmp(key, s, n);
        if (c == 0 && key[n] != 0) c = 1; // the key is longer than the line's
        if (c == 0) return order[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The pass of the last good reading: differences need one from the pass
// right before.
int vm_read_loop = INT_MIN;

} // namespace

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

int read_vmstat() {
    // Opened afresh at every reading, as it always was.
    static kernel_file vmstat_file("/proc/vmstat", kernel_file::reopen);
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

static void vm_left_block(const vm_stat &n, const vm_stat &o) {
    mvwprintw(padpage, 1, 0, "nr_dirty    =%9lld pgpgin      =%8lld", n.nr_dirty,
              vm_diff(n.pgpgin, o.pgpgin));
    mvwprintw(padpage, 2, 0, "nr_writeback=%9lld pgpgout     =%8lld", n.nr_writeback,
              vm_diff(n.pgpgout, o.pgpgout));
    mvwprintw(padpage, 3, 0, "nr_unstable =%9lld pgpswpin    =%8lld", n.nr_unstable,
              vm_diff(n.pswpin, o.pswpin));
    mvwprintw(padpage, 4, 0, "nr_table_pgs=%9lld pgpswpout   =%8lld", n.nr_page_table_pages,
              vm_diff(n.pswpout, o.pswpout));
    mvwprintw(padpage, 5, 0, "nr_mapped   =%9lld pgfree      =%8lld", n.nr_mapped,
              vm_diff(n.pgfree, o.pgfree));
    mvwprintw(padpage, 6, 0, "nr_slab     =%9lld pgactivate  =%8lld", n.nr_slab,
              vm_diff(n.pgactivate, o.pgactivate));
    mvwprintw(padpage, 7, 0, "                       pgdeactivate=%8lld",
              vm_diff(n.pgdeactivate, o.pgdeactivate));
    mvwprintw(padpage, 8, 0, "allocstall  =%9lld pgfault     =%8lld  kswapd_steal     =%7lld",
              vm_diff(n.allocstall, o.allocstall), vm_diff(n.pgfault, o.pgfault),
              vm_diff(n.kswapd_steal, o.kswapd_steal));
    mvwprintw(padpage, 9, 0, "pageoutrun  =%9lld pgmajfault  =%8lld  kswapd_inodesteal=%7lld",
              vm_diff(n.pageoutrun, o.pageoutrun), vm_diff(n.pgmajfault, o.pgmajfault),
              vm_diff(n.kswapd_inodesteal, o.kswapd_inodesteal));
    mvwprintw(padpage, 10, 0, "slabs_scanned=%8lld pgrotated   =%8lld  pginodesteal     =%7lld",
              vm_diff(n.slabs_scanned, o.slabs_scanned), vm_diff(n.pgrotated, o.pgrotated),
              vm_diff(n.pginodesteal, o.pginodesteal));
}

static void vm_zone_block(const vm_stat &n, const vm_stat &o) {
    mvwprintw(padpage, 1, 46, "              High Normal    DMA");
    mvwprintw(padpage, 2, 46, "alloc      %7lld%7lld%7lld", vm_diff(n.pgalloc_high, o.pgalloc_high),
              vm_diff(n.pgalloc_normal, o.pgalloc_normal), vm_diff(n.pgalloc_dma, o.pgalloc_dma));
    mvwprintw(
        padpage, 3, 46, "refill     %7lld%7lld%7lld", vm_diff(n.pgrefill_high, o.pgrefill_high),
        vm_diff(n.pgrefill_normal, o.pgrefill_normal), vm_diff(n.pgrefill_dma, o.pgrefill_dma));
    mvwprintw(padpage, 4, 46, "steal      %7lld%7lld%7lld", vm_diff(n.pgsteal_high, o.pgsteal_high),
              vm_diff(n.pgsteal_normal, o.pgsteal_normal), vm_diff(n.pgsteal_dma, o.pgsteal_dma));
    mvwprintw(padpage, 5, 46, "scan_kswapd%7lld%7lld%7lld",
              vm_diff(n.pgscan_kswapd_high, o.pgscan_kswapd_high),
              vm_diff(n.pgscan_kswapd_normal, o.pgscan_kswapd_normal),
              vm_diff(n.pgscan_kswapd_dma, o.pgscan_kswapd_dma));
    mvwprintw(padpage, 6, 46, "scan_direct%7lld%7lld%7lld",
              vm_diff(n.pgscan_direct_high, o.pgscan_direct_high),
              vm_diff(n.pgscan_direct_normal, o.pgscan_direct_normal),
              vm_diff(n.pgscan_direct_dma, o.pgscan_direct_dma));
}

// The pad is cleared first: the waiting, failure and value texts differ,
// and a count wider than its field leaves digits behind when it shrinks.
void vm_panel(int ok, pass_state &ps) {
    werase(padpage);
    section_title(padpage, "Virtual-Memory");
    if (ok < 0) {
        mvwprintw(padpage, 2, 2, "Virtual Memory stats not supported with this kernel");
        mvwprintw(padpage, 3, 2, "/proc/vmstat only seems to appear in 2.6 onwards");
    } else if (ps.vm_first_time) {
        mvwprintw(padpage, 2, 2, "Please wait - collecting data");
        ps.vm_first_time = 0;
    } else {
        vm_left_block(p->vm, q->vm);
        vm_zone_block(p->vm, q->vm);
    }
    place_panel(padpage, 11, ps);
}

static void vm_header() {
    fprintf(fp, "VM,Paging and Virtual Memory,nr_dirty,nr_writeback,nr_unstable,"
                "nr_page_table_pages,nr_mapped,nr_slab,pgpgin,pgpgout,pswpin,pswpout,pgfree,"
                "pgactivate,pgdeactivate,pgfault,pgmajfault,pginodesteal,slabs_scanned,"
                "kswapd_steal,kswapd_inodesteal,pageoutrun,allocstall,pgrotated,pgalloc_high,"
                "pgalloc_normal,pgalloc_dma,pgrefill_high,pgrefill_normal,pgrefill_dma,"
                "pgsteal_high,pgsteal_normal,pgsteal_dma,pgscan_kswapd_high,"
                "pgscan_kswapd_normal,pgscan_kswapd_dma,pgscan_direct_high,"
                "pgscan_direct_normal,pgscan_direct_dma\n");
}

// The columns in the header's order, which is not the order of the fields.
#define VM_COLUMNS(n, o)                                                                           \
    n.nr_dirty, n.nr_writeback, n.nr_unstable, n.nr_page_table_pages, n.nr_mapped, n.nr_slab,      \
        vm_diff(n.pgpgin, o.pgpgin), vm_diff(n.pgpgout, o.pgpgout), vm_diff(n.pswpin, o.pswpin),   \
        vm_diff(n.pswpout, o.pswpout), vm_diff(n.pgfree, o.pgfree),                                \
        vm_diff(n.pgactivate, o.pgactivate), vm_diff(n.pgdeactivate, o.pgdeactivate),              \
        vm_diff(n.pgfault, o.pgfault), vm_diff(n.pgmajfault, o.pgmajfault),                        \
        vm_diff(n.pginodesteal, o.pginodesteal), vm_diff(n.slabs_scanned, o.slabs_scanned),        \
        vm_diff(n.kswapd_steal, o.kswapd_steal),                                                   \
        vm_diff(n.kswapd_inodesteal, o.kswapd_inodesteal), vm_diff(n.pageoutrun, o.pageoutrun),    \
        vm_diff(n.allocstall, o.allocstall), vm_diff(n.pgrotated, o.pgrotated),                    \
        vm_diff(n.pgalloc_high, o.pgalloc_high), vm_diff(n.pgalloc_normal, o.pgalloc_normal),      \
        vm_diff(n.pgalloc_dma, o.pgalloc_dma), vm_diff(n.pgrefill_high, o.pgrefill_high),          \
        vm_diff(n.pgrefill_normal, o.pgrefill_normal), vm_diff(n.pgrefill_dma, o.pgrefill_dma),    \
        vm_diff(n.pgsteal_high, o.pgsteal_high), vm_diff(n.pgsteal_normal, o.pgsteal_normal),      \
        vm_diff(n.pgsteal_dma, o.pgsteal_dma),                                                     \
        vm_diff(n.pgscan_kswapd_high, o.pgscan_kswapd_high),                                       \
        vm_diff(n.pgscan_kswapd_normal, o.pgscan_kswapd_normal),                                   \
        vm_diff(n.pgscan_kswapd_dma, o.pgscan_kswapd_dma),                                         \
        vm_diff(n.pgscan_direct_high, o.pgscan_direct_high),                                       \
        vm_diff(n.pgscan_direct_normal, o.pgscan_direct_normal),                                   \
        vm_diff(n.pgscan_direct_dma, o.pgscan_direct_dma)

// A recording without the file stops the section for good. Its first line
// has no interval behind it: the reading is its own baseline, so the
// differences are 0 rather than the totals since boot.
void vm_record(int ok, pass_state &ps) {
    if (ok < 0) {
        show_vm = 0;
        return;
    }
    if (ps.vm_first_time) {
        vm_header();
        q->vm = p->vm;
        ps.vm_first_time = 0;
    }
    const vm_stat &n = p->vm, &o = q->vm;
    if (show_rrd)
        fprintf(fp,
                "rrdtool update vm.rrd "
                "%s:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:"
                "%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:%lld:"
                "%lld:%lld:%lld:%lld:%lld:%lld\n",
                timestamp(loop, timer), VM_COLUMNS(n, o));
    else
        fprintf(fp,
                "VM,%s,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,"
                "%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,"
                "%lld,%lld,%lld,%lld,%lld,%lld\n",
                timestamp(loop, timer), VM_COLUMNS(n, o));
}
#undef VM_COLUMNS

// A reading that does not follow one of the pass before (the first, one
// after the section was off, or after a failed read) waits for the next.
void vm_section(pass_state &ps) {
    int ok = read_vmstat();
    if (cursed && vm_read_loop != loop - 1) ps.vm_first_time = 1;
    vm_read_loop = ok > 0 ? loop : INT_MIN;
    if (cursed)
        vm_panel(ok, ps);
    else
        vm_record(ok, ps);
}

void memory_reset() {
    vm_read_loop = INT_MIN;
    huge_peak = 0;
    first_huge = 1;
}
