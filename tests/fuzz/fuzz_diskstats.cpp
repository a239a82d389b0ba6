// /proc/diskstats: its lines read from the open file into a table of as
// many entries as the first byte says (the -d limit), and each line alone.
#include <cstdio>
#include <vector>

#include "fuzz_support.h"
#include "stats/storage/storage.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The reader names lines it cannot read on stderr.
    stderr = fopen("/dev/null", "w");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    int max = data[0] % 64;
    std::vector<dsk_stat> table(static_cast<size_t>(max));
    std::vector<char> copy(data + 1, data + size);
    copy.push_back(0);
    if (size > 1) {
        FILE *f = fmemopen(copy.data(), size - 1, "r");
        if (f) {
            int n = diskstats_read(f, table.data(), max);
            if (n < 0 || n > max) __builtin_trap();
            fclose(f);
        }
    }
    fuzz_text t(data + 1, size - 1);
    dsk_stat d;
    for (int i = 0; i < t.lines; i++) diskstats_line(t.at(i), d);
    return 0;
}
