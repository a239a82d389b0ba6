/*
 * Ties each section of a pass to the condition under which it runs, and writes the header lines
 * that open a recording. A gate reads the global settings at the moment it is called, so a changed
 * flag counts from the next call without touching the table. Gates that also test cursed keep a
 * section off when there is no screen.
 */
#include "control/sections.h"

#include "control/settings.h"
#include "screen/panels.h"
#include "stats/memory/memory.h"
#include "stats/network/network.h"
#include "stats/processes/processes.h"
#include "stats/processor/processor.h"
#include "stats/storage/storage.h"

// The size is fixed here and in the header, so a new entry needs both changed; a missing one would
// leave a null gate at the end.
const section sections[17] = {
    {"verbose heading", [] { return show_verbose && cursed; }, verbose_section},
    {"help", [] { return show_help && cursed; }, help_section},
    {"resources", [] { return show_cpu && cursed; }, resource_section},
    {"long-term CPU", [] { return show_longterm != 0; }, longterm_section},
    {"CPU utilisation", [] { return show_smp || show_verbose; }, cpu_section},
    {"partition", [] { return show_lpar != 0; }, lpar_section},
    {"memory", [] { return show_memory != 0; }, memory_section},
    {"large pages", [] { return show_large != 0; }, large_section},
    {"virtual memory", [] { return show_vm != 0; }, vm_section},
    {"kernel", [] { return show_kernel != 0; }, kernel_section},
    {"NFS", [] { return show_nfs != 0; }, nfs_section},
    {"network", [] { return show_net != 0; }, net_section},
    // Checked every pass; the section decides itself whether to show.
    {"network errors", [] { return cursed != 0; }, neterror_section},
    {"filesystems", [] { return show_jfs != 0; }, filesystem_section},
    // Reads when any disk view is on; the section picks the views.
    {"disks", [] { return show_disk || show_verbose || show_diskmap || show_dgroup; },
     disk_section},
    {"disk groups", [] { return show_dgroup || (!cursed && dgroup_loaded); }, dgroup_section},
    {"top processes", [] { return show_top != 0; }, top_section},
};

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
    // These eight are called whatever the show flags say; the header for top processes alone
    // depends on its flag.
    for (auto h : headers) h();
    if (show_top) top_header();
}
