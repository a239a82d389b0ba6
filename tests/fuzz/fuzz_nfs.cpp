// /proc/net/rpc/nfs and nfsd: the proc2 and proc3 lines found by label and
// their counters taken into sets of exactly their sizes.
#include <vector>

#include "fuzz_support.h"
#include "stats/network/network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_text t(data, size);
    std::vector<long long> v2(18), v3(22);
    int n = nfs_find_line(t.line.data(), t.lines, "proc2", v2.data(), 18);
    if (n > 18) __builtin_trap();
    n = nfs_find_line(t.line.data(), t.lines, "proc3", v3.data(), 22);
    if (n > 22) __builtin_trap();
    for (int i = 0; i < t.lines; i++) nfs_counters(t.line[i], v2.data(), 18);
    return 0;
}
