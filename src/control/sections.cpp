#include "control/sections.h"

#include <cstdlib>
#include <cstring>

#include "core/settings.h"
#include "screen/panels.h"
#include "stats/cgroups/cgroups.h"
#include "stats/memory/memory.h"
#include "stats/network/network.h"
#include "stats/pressure/pressure.h"
#include "stats/processes/processes.h"
#include "stats/processor/processor.h"
#include "stats/storage/storage.h"

static const section table[] = {
    // Screen-only sections: a panel and no recording lines.
    {.name = "verbose heading",
     .gate = [] { return cfg.show_verbose && cfg.cursed; },
     .panel = verbose_panel},
    {.name = "help", .gate = [] { return cfg.show_help && cfg.cursed; }, .panel = help_panel},
    {.name = "resources",
     .gate = [] { return cfg.show_cpu && cfg.cursed; },
     .read = resource_read,
     .panel = resource_panel,
     .replay = resource_replay},
    {.name = "long-term CPU",
     .gate = [] { return cfg.show_longterm != 0; },
     .read = longterm_read,
     .compute = longterm_compute,
     .panel = longterm_panel,
     .record = longterm_record,
     .replay = longterm_replay},
    {.name = "CPU utilisation",
     .gate = [] { return cfg.show_smp || cfg.show_verbose; },
     .read = cpu_read,
     .compute = cpu_compute,
     .panel = cpu_panel,
     .record = cpu_record,
     .metrics = cpu_metrics,
     .replay = cpu_replay},
    {.name = "partition",
     .gate = [] { return cfg.show_lpar != 0; },
     .read = lpar_read,
     .compute = lpar_compute,
     .panel = lpar_panel,
     .record = lpar_record,
     .metrics = lpar_metrics,
     .replay = lpar_replay},
    {.name = "memory",
     .gate = [] { return cfg.show_memory != 0; },
     .read = memory_read,
     .compute = memory_compute,
     .panel = memory_panel,
     .record = memory_record,
     .metrics = memory_metrics,
     .replay = memory_replay},
    // Reads /proc/meminfo as the memory section does, once a pass for both.
    {.name = "large pages",
     .gate = [] { return cfg.show_large != 0; },
     .read = memory_read,
     .compute = large_compute,
     .panel = large_panel,
     .record = large_record,
     .metrics = large_metrics,
     .replay = large_replay},
    {.name = "virtual memory",
     .gate = [] { return cfg.show_vm != 0; },
     .read = vm_read,
     .compute = vm_compute,
     .panel = vm_panel,
     .record = vm_record,
     .metrics = vm_metrics,
     .replay = vm_replay},
    {.name = "kernel",
     .gate = [] { return cfg.show_kernel != 0; },
     .read = kernel_read,
     .compute = kernel_compute,
     .panel = kernel_panel,
     .record = kernel_record,
     .metrics = kernel_metrics,
     .replay = kernel_replay},
    {.name = "pressure",
     .gate = [] { return cfg.show_pressure != 0; },
     .read = pressure_read,
     .compute = pressure_compute,
     .panel = pressure_panel,
     .record = pressure_record,
     .metrics = pressure_metrics,
     .replay = pressure_replay},
    {.name = "NFS",
     .gate = [] { return cfg.show_nfs != 0; },
     .read = nfs_read,
     .compute = nfs_compute,
     .panel = nfs_panel,
     .record = nfs_record,
     .metrics = nfs_metrics,
     .replay = nfs_replay},
    {.name = "network",
     .gate = [] { return cfg.show_net != 0; },
     .read = net_read,
     .compute = net_compute,
     .panel = net_panel,
     .record = net_record,
     .metrics = net_metrics,
     .replay = net_replay},
    // Checked every pass; its figures decide whether it shows. A panel only:
    // it uses the interfaces the network section read.
    {.name = "network errors",
     .gate = [] { return cfg.cursed != 0; },
     .compute = neterror_compute,
     .panel = neterror_panel},
    {.name = "filesystems",
     .gate = [] { return cfg.show_jfs != 0; },
     .read = jfs_read,
     .compute = jfs_compute,
     .panel = jfs_panel,
     .record = jfs_record,
     .metrics = jfs_metrics,
     .replay = jfs_replay},
    // Reads when any disk view is on; the writers pick the views.
    {.name = "disks",
     .gate =
         [] { return cfg.show_disk || cfg.show_verbose || cfg.show_diskmap || cfg.show_dgroup; },
     .read = disk_read,
     .compute = disk_compute,
     .panel = disk_panel,
     .record = disk_record,
     .metrics = disk_metrics,
     .replay = disk_replay},
    // Takes the disks' reading of this pass.
    {.name = "disk groups",
     .gate = [] { return cfg.show_dgroup || (!cfg.cursed && cfg.dgroup_loaded); },
     .compute = dgroup_compute,
     .panel = dgroup_panel,
     .record = dgroup_record,
     .metrics = dgroup_metrics,
     .replay = dgroup_replay},
    {.name = "top processes",
     .gate = [] { return cfg.show_top != 0; },
     .read = top_section_read,
     .compute = top_compute,
     .panel = top_panel,
     .record = top_record,
     .metrics = top_metrics,
     .replay = top_replay},
    // No rrdtool form: see cgroups_record. --cgroups 0 turns it off.
    {.name = "cgroups",
     .gate =
         [] { return cfg.show_cgroups && cfg.cgroups_max > 0 && !(cfg.show_rrd && !cfg.cursed); },
     .read = cgroups_read,
     .compute = cgroups_compute,
     .panel = cgroups_panel,
     .record = cgroups_record,
     .metrics = cgroups_metrics},
};

const std::span<const section> sections{table};

pass_writers mode_writers(metric_sink *metrics) {
    return pass_writers{.panel = cfg.cursed != 0,
                        .record = cfg.cursed == 0 && !cfg.fleet.no_record,
                        .metrics = metrics};
}

void section_pass(const section &s, pass_state &ps, const pass_writers &w) {
    if (s.read) s.read(ps);
    if (s.compute) s.compute(ps);
    if (w.panel && s.panel) s.panel(ps);
    if (w.record && s.record) s.record(ps);
    if (w.metrics && s.metrics) s.metrics(ps, *w.metrics);
}

void section_pass(const section &s, pass_state &ps) { section_pass(s, ps, mode_writers(nullptr)); }

const section &section_named(const char *name) {
    for (const section &s : sections)
        if (strcmp(s.name, name) == 0) return s;
    abort(); // a name no section has is a fault of the caller
}

void write_fixed_headers() {
    static void (*const headers[])() = {
        cpu_header,       // one line per CPU, then CPU_ALL
        mem_header,       // MEM
        proc_header,      // PROC
        net_header,       // NET
        netpacket_header, // NETPACKET
        disk_header,      // DISKBUSY ... DISKBSIZE
        jfs_header,       // JFSFILE
        lpar_header,      // LPAR
    };
    for (auto h : headers) h();
    if (cfg.show_top) top_header();
}
