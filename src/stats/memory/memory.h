// Memory, large pages and virtual memory: /proc/meminfo and /proc/vmstat.
#pragma once
#include <array>
#include <string_view>

#include "core/pass.h"
#include "record/line.h"

class metric_sink;

// One field per /proc/meminfo key, in KB (the huge page counts in pages);
// -1 for a key the file does not hold.
struct mem_stat {
    long memtotal;     // MemTotal
    long memfree;      // MemFree
    long memshared;    // MemShared
    long buffers;      // Buffers
    long cached;       // Cached
    long swapcached;   // SwapCached
    long active;       // Active
    long inactive;     // Inactive
    long hightotal;    // HighTotal
    long highfree;     // HighFree
    long lowtotal;     // LowTotal
    long lowfree;      // LowFree
    long swaptotal;    // SwapTotal
    long swapfree;     // SwapFree
    long dirty;        // Dirty
    long writeback;    // Writeback
    long mapped;       // Mapped
    long slab;         // Slab
    long committed_as; // Committed_AS
    long pagetables;   // PageTables
    long hugetotal;    // HugePages_Total
    long hugefree;     // HugePages_Free
    long hugesize;     // Hugepagesize
};

// One field per /proc/vmstat key of the same name; -1 for a key the file
// does not hold. The nr_ fields are levels, the others event counts.
struct vm_stat {
    long long nr_dirty;
    long long nr_writeback;
    long long nr_unstable;
    long long nr_page_table_pages;
    long long nr_mapped;
    long long nr_slab;
    long long pgpgin;
    long long pgpgout;
    long long pswpin;
    long long pswpout;
    long long pgalloc_high;
    long long pgalloc_normal;
    long long pgalloc_dma;
    long long pgfree;
    long long pgactivate;
    long long pgdeactivate;
    long long pgfault;
    long long pgmajfault;
    long long pgrefill_high;
    long long pgrefill_normal;
    long long pgrefill_dma;
    long long pgsteal_high;
    long long pgsteal_normal;
    long long pgsteal_dma;
    long long pgscan_kswapd_high;
    long long pgscan_kswapd_normal;
    long long pgscan_kswapd_dma;
    long long pgscan_direct_high;
    long long pgscan_direct_normal;
    long long pgscan_direct_dma;
    long long pginodesteal;
    long long slabs_scanned;
    long long kswapd_steal;
    long long kswapd_inodesteal;
    long long pageoutrun;
    long long allocstall;
    long long pgrotated;
};

// The value of the first of `lines` lines (and the text after the last
// newline) that starts with `key`, or -1 when none does.
long mem_search(const char *const *line, int lines, const char *key);
// All the fields from the lines of a /proc/meminfo reading.
mem_stat parse_meminfo(const char *const *line, int lines);
// The same two on the cached /proc/meminfo, which must have just been read.
long proc_mem_search(const char *key);
void proc_mem();

// The number after `key` and one separator on a /proc/vmstat line whose key
// is exactly `key`; -1 for another key or when no number converts there.
long long read_vmline(const char *line, const char *key);
// The field of a /proc/vmstat key; a key it has no field for is a fault of
// the caller (abort).
long long vm_stat::*vm_field(const char *key);
// All the fields from the text of a /proc/vmstat reading, each from the line
// of its own key wherever that stands.
vm_stat parse_vmstat(const char *text);
// Reads /proc/vmstat into p->vm: 1, or -1 when it cannot be opened.
int read_vmstat();

// The memory section's figures of this pass, in MB and percent; the array
// entries are RAM, high, low and swap.
struct memory_figures {
    std::array<double, 4> total, free, free_percent;
    double shared, cached, active, buffers, swapcached, inactive;
    double dirty, writeback, mapped, slab, committed_as, pagetables;
};
extern memory_figures mem_figures;

// The large page section's figures of this pass: counts in pages, the page
// size in KB and MB; the shares only while huge pages exist.
struct large_figures {
    bool present; // HugePages_Total is 1 or more
    long total, free, used;
    long peak; // most pages in use seen on the screen
    long size_kb;
    double size_mb, used_percent, free_percent;
};
extern large_figures large_fig;

// The virtual memory section's figures of this pass.
struct vm_figures {
    bool read;     // /proc/vmstat was read in this pass
    bool baseline; // no reading of the pass before to compare with
    // The nr_ levels as read; for the event counters the events of the
    // interval (not divided by it), -1 where either reading lacks the counter.
    vm_stat change;
};
extern vm_figures vm_fig;

// The memory section: /proc/meminfo into p, its figures, its writers.
void memory_read(pass_state &ps);
void memory_compute(pass_state &ps);
void memory_panel(pass_state &ps);
void memory_record(const pass_state &ps);
void memory_metrics(const pass_state &ps, metric_sink &out);
// The large page section reads with memory_read.
void large_compute(pass_state &ps);
void large_panel(pass_state &ps);
void large_record(const pass_state &ps);
void large_metrics(const pass_state &ps, metric_sink &out);
// The virtual memory section: /proc/vmstat into p (a recording without it
// switches the section off), its figures, its writers.
void vm_read(pass_state &ps);
void vm_compute(pass_state &ps);
void vm_panel(pass_state &ps);
void vm_record(const pass_state &ps);
void vm_metrics(const pass_state &ps, metric_sink &out);

namespace report {
struct recording;
}
// The memory, large page and virtual memory figures of one recorded snapshot.
const char *memory_replay(const report::recording &rec, int slot, pass_state &ps);
const char *large_replay(const report::recording &rec, int slot, pass_state &ps);
const char *vm_replay(const report::recording &rec, int slot, pass_state &ps);
// The field of a /proc/vmstat key, or null.
long long vm_stat::*vm_field_named(std::string_view key);

// The MEM header line of the recording file.
void mem_header();
// Peak of the huge pages in use on the screen (key 0 resets it).
extern long huge_peak;
// The HUGEPAGES and VM headers, written with the first line of their kind.
extern first_use huge_header, vm_header;
// Forgets the large page peak and the headers written (tests run several
// starts in one process).
void memory_reset();
