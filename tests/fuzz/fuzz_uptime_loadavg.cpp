// The first lines of /proc/uptime and /proc/loadavg.
#include "fuzz_support.h"
#include "stats/processor/cpu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_text t(data, size);
    cpu_stat c{};
    parse_uptime(t.at(0), &c);
    parse_loadavg(t.at(0), &c);
    return 0;
}
