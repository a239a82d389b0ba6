// The live figures of the memory sections: those of the MEM, HUGEPAGES and
// VM lines. A key the kernel file lacks (-1 KB) is left out by its family's
// rule on levels.
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "metrics/sink.h"
#include "stats/memory/memory.h"

void memory_metrics(const pass_state &, metric_sink &out) {
    const memory_figures &f = mem_figures;
    const metric_labels none;
    const struct {
        const char *column;
        double v;
    } figures[] = {
        {"memtotal", f.total[0]},     {"hightotal", f.total[1]}, {"lowtotal", f.total[2]},
        {"swaptotal", f.total[3]},    {"memfree", f.free[0]},    {"highfree", f.free[1]},
        {"lowfree", f.free[2]},       {"swapfree", f.free[3]},   {"memshared", f.shared},
        {"cached", f.cached},         {"active", f.active},      {"buffers", f.buffers},
        {"swapcached", f.swapcached}, {"inactive", f.inactive}};
    static const report::family *fams[std::size(figures)];
    for (size_t k = 0; k < std::size(figures); k++) {
        if (!fams[k]) fams[k] = &metric_sink::family("MEM", figures[k].column);
        out.add_as(*fams[k], none, "%.1f", figures[k].v);
    }
}

// Only while huge pages exist, as the recording has them.
void large_metrics(const pass_state &, metric_sink &out) {
    const large_figures &f = large_fig;
    if (!f.present) return;
    const metric_labels none;
    out.add(metric_sink::family("HUGEPAGES", "HugeTotal"), none, static_cast<double>(f.total));
    out.add(metric_sink::family("HUGEPAGES", "HugeFree"), none, static_cast<double>(f.free));
    out.add_as(metric_sink::family("HUGEPAGES", "HugeSizeMB"), none, "%.1f", f.size_mb);
}

// The levels as read; the events of the interval per second of it. A
// baseline reading has no events (the recording writes 0 there), and a
// counter either reading lacks (-1) has none.
void vm_metrics(const pass_state &ps, metric_sink &out) {
    const vm_figures &f = vm_fig;
    if (!f.read) return;
    const metric_labels none;
    // The families of the VM line and their fields, found once.
    static const std::vector<std::pair<const report::family *, long long vm_stat::*>> fields = [] {
        std::vector<std::pair<const report::family *, long long vm_stat::*>> out;
        for (const report::family &fam : report::families)
            if (std::string_view(fam.tag) == "VM") out.emplace_back(&fam, vm_field(fam.column));
        return out;
    }();
    for (const auto &[family, field] : fields) {
        const report::family &fam = *family;
        long long v = f.change.*field;
        if (fam.from == report::source::growth) {
            if (f.baseline || v < 0 || ps.elapsed <= 0) continue;
            out.add(fam, none, static_cast<double>(v) / ps.elapsed);
        } else {
            out.add(fam, none, static_cast<double>(v));
        }
    }
}
