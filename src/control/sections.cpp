#include "control/sections.h"

#include <cstdlib>
#include <cstring>

#include "core/settings.h"
#include "screen/panels.h"
#include "stats/memory/memory.h"
#include "stats/network/network.h"
#include "stats/processes/processes.h"
#include "stats/processor/processor.h"
#include "stats/storage/storage.h"

const section sections[17] = {
    // Screen-only sections: a panel and no recording lines.
    {"verbose heading", [] { return show_verbose && cursed; }, nullptr, nullptr, verbose_panel,
     nullptr, nullptr},
    {"help", [] { return show_help && cursed; }, nullptr, nullptr, help_panel, nullptr, nullptr},
    {"resources", [] { return show_cpu && cursed; }, resource_read, nullptr, resource_panel,
     nullptr, nullptr},
    {"long-term CPU", [] { return show_longterm != 0; }, longterm_read, longterm_compute,
     longterm_panel, longterm_record, nullptr},
    {"CPU utilisation", [] { return show_smp || show_verbose; }, cpu_read, cpu_compute, cpu_panel,
     cpu_record, nullptr},
    {"partition", [] { return show_lpar != 0; }, lpar_read, lpar_compute, lpar_panel, lpar_record,
     nullptr},
    {"memory", [] { return show_memory != 0; }, memory_read, memory_compute, memory_panel,
     memory_record, nullptr},
    // Reads /proc/meminfo as the memory section does, once a pass for both.
    {"large pages", [] { return show_large != 0; }, memory_read, large_compute, large_panel,
     large_record, nullptr},
    {"virtual memory", [] { return show_vm != 0; }, vm_read, vm_compute, vm_panel, vm_record,
     nullptr},
    {"kernel", [] { return show_kernel != 0; }, kernel_read, kernel_compute, kernel_panel,
     kernel_record, nullptr},
    {"NFS", [] { return show_nfs != 0; }, nfs_read, nfs_compute, nfs_panel, nfs_record, nullptr},
    {"network", [] { return show_net != 0; }, net_read, net_compute, net_panel, net_record,
     nullptr},
    // Checked every pass; its figures decide whether it shows. A panel only:
    // it uses the interfaces the network section read.
    {"network errors", [] { return cursed != 0; }, nullptr, neterror_compute, neterror_panel,
     nullptr, nullptr},
    {"filesystems", [] { return show_jfs != 0; }, jfs_read, jfs_compute, jfs_panel, jfs_record,
     nullptr},
    // Reads when any disk view is on; the writers pick the views.
    {"disks", [] { return show_disk || show_verbose || show_diskmap || show_dgroup; }, disk_read,
     disk_compute, disk_panel, disk_record, nullptr},
    // Takes the disks' reading of this pass.
    {"disk groups", [] { return show_dgroup || (!cursed && dgroup_loaded); }, nullptr,
     dgroup_compute, dgroup_panel, dgroup_record, nullptr},
    {"top processes", [] { return show_top != 0; }, top_section_read, top_compute, top_panel,
     top_record, nullptr},
};

void section_pass(const section &s, pass_state &ps) {
    if (s.run) {
        s.run(ps);
        return;
    }
    if (s.read) s.read(ps);
    if (s.compute) s.compute(ps);
    if (cursed) {
        if (s.panel) s.panel(ps);
    } else if (s.record) {
        s.record(ps);
    }
}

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
    if (show_top) top_header();
}
