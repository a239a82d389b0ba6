#include "control/sections.h"

#include <cstdlib>
#include <cstring>

#include "control/settings.h"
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
    {"long-term CPU", [] { return show_longterm != 0; }, nullptr, nullptr, nullptr, nullptr,
     longterm_section},
    {"CPU utilisation", [] { return show_smp || show_verbose; }, nullptr, nullptr, nullptr, nullptr,
     cpu_section},
    {"partition", [] { return show_lpar != 0; }, nullptr, nullptr, nullptr, nullptr, lpar_section},
    {"memory", [] { return show_memory != 0; }, memory_read, memory_compute, memory_panel,
     memory_record, nullptr},
    {"large pages", [] { return show_large != 0; }, nullptr, nullptr, nullptr, nullptr,
     large_section},
    {"virtual memory", [] { return show_vm != 0; }, nullptr, nullptr, nullptr, nullptr, vm_section},
    {"kernel", [] { return show_kernel != 0; }, nullptr, nullptr, nullptr, nullptr, kernel_section},
    {"NFS", [] { return show_nfs != 0; }, nullptr, nullptr, nullptr, nullptr, nfs_section},
    {"network", [] { return show_net != 0; }, nullptr, nullptr, nullptr, nullptr, net_section},
    // Checked every pass; the section decides itself whether to show.
    {"network errors", [] { return cursed != 0; }, nullptr, nullptr, nullptr, nullptr,
     neterror_section},
    {"filesystems", [] { return show_jfs != 0; }, nullptr, nullptr, nullptr, nullptr,
     filesystem_section},
    // Reads when any disk view is on; the section picks the views.
    {"disks", [] { return show_disk || show_verbose || show_diskmap || show_dgroup; }, nullptr,
     nullptr, nullptr, nullptr, disk_section},
    {"disk groups", [] { return show_dgroup || (!cursed && dgroup_loaded); }, nullptr, nullptr,
     nullptr, nullptr, dgroup_section},
    {"top processes", [] { return show_top != 0; }, nullptr, nullptr, nullptr, nullptr,
     top_section},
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
