// /proc/meminfo: every key looked up in the lines as the proc file cache
// holds them, the text after the last newline included.
#include "fuzz_support.h"
#include "stats/memory/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_text t(data, size);
    parse_meminfo(t.line.data(), static_cast<int>(t.line.size()));
    mem_search(t.line.data(), static_cast<int>(t.line.size()), "");
    return 0;
}
