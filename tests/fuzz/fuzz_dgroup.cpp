// The disk-group file: its lines read from the open file into groups, the
// names matched against the recording columns of a first disk reading.
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "stats/storage/dgroup.h"
#include "stats/storage/disk_index.h"
#include "stats/storage/storage.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The reader names lines and disks it cannot take on stderr.
    stderr = fopen("/dev/null", "w");
    static dsk_stat first[6];
    const char *names[6] = {"sda", "sdb", "sdc", "dm-0", "vg_data/lv-1", "hdisk10"};
    for (int i = 0; i < 6; i++) strcpy(first[i].dk_name, names[i]);
    disk_set_columns(first, 6);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> copy(data, data + size);
    copy.push_back(0);
    dgroup_reset();
    FILE *f = size ? fmemopen(copy.data(), size, "r") : nullptr;
    if (!f) return 0;
    dgroup_read(f);
    fclose(f);
    if (dgroup_total_groups < 0 || dgroup_total_groups > 64) __builtin_trap();
    int total = 0;
    for (int g = 0; g < dgroup_total_groups; g++) {
        if (!dgroup_name[g] || dgroup_disks[g] < 0 || dgroup_disks[g] > 512) __builtin_trap();
        for (int k = 0; k < dgroup_disks[g]; k++) {
            int c = dgroup_data[g * 512 + k];
            if (c < 0 || c >= disk_columns()) __builtin_trap();
        }
        total += dgroup_disks[g];
    }
    if (total != dgroup_total_disks) __builtin_trap();
    return 0;
}
