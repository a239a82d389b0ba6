// The disk_io line of /proc/stat (2.4 kernels): its tuples into a table of
// as many entries as the first byte says.
#include <vector>

#include "fuzz_support.h"
#include "stats/storage/storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    int max = data[0] % 64;
    std::vector<dsk_stat> table(static_cast<size_t>(max));
    fuzz_text t(data + 1, size - 1);
    for (int i = 0; i < t.lines; i++) {
        int n = disk_io_parse(t.line[i], table.data(), max);
        if (n < -1 || n > max) __builtin_trap();
        proc_find_sb(t.line[i]);
    }
    return 0;
}
