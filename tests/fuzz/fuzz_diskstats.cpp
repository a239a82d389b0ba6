// /proc/diskstats: its lines read from the open file into a table of as
// many entries as the first byte says (the -d limit), and each line alone.
#include "fuzz_disk.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The reader names lines it cannot read on stderr.
    stderr = fopen("/dev/null", "w");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzz_disk_source(data, size, diskstats_read, diskstats_line);
}
