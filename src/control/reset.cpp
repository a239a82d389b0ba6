#include "control/reset.h"

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/kernel_file.h"
#include "metrics/io.h"
#include "metrics/latest.h"
#include "record/config.h"
#include "screen/keys.h"
#include "stats/cgroups/cgroups.h"
#include "stats/memory/memory.h"
#include "stats/network/network.h"
#include "stats/pressure/pressure.h"
#include "stats/processes/processes.h"
#include "stats/processor/cpu.h"
#include "stats/processor/smp.h"
#include "stats/storage/storage.h"

void zolt_reset() {
    settings_reset();
    snapshot_reset();
    kernel_failures_reset();
    keys_reset();
    linux_bbbp_reset();
    proc_cpu_reset();
    save_smp_reset();
    memory_reset();
    net_reset();
    nfs_reset();
    pressure_reset();
    proc_files_reset();
    top_reset();
    args_reset();
    storage_reset();
    metrics_reset();
    cgroups_reset();
    metrics_io_reset();
}
