#include "stats/storage/storage.h"
#include "stats/storage/dgroup.h"
#include "stats/storage/disk_index.h"
#include "stats/storage/disk_section.h"
#include "stats/storage/jfs.h"

void storage_reset() {
    storage_index_reset();
    disk_section_reset();
    dgroup_reset();
    jfs_reset();
}
