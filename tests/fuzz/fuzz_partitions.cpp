// /proc/partitions: two heading lines, then one device a line, read from
// the open file into a table of as many entries as the first byte says, and
// each line alone.
#include "fuzz_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzz_disk_source(data, size, partitions_read, partitions_line);
}
