// A process's files: the text of /proc/<pid>/stat, statm and io, each
// as read into its buffer (stat and statm at most 1023 bytes).
#include <cstring>

#include "fuzz_support.h"
#include "stats/processes/processes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_text t(data, size);
    procsinfo pi{};
    stat_result r = stat_parse(t.buf.data(), pi);
    if (r.scanned > 37) __builtin_trap();
    if (strnlen(pi.pi_comm, sizeof(pi.pi_comm)) == sizeof(pi.pi_comm)) __builtin_trap();
    statm_parse(t.buf.data(), pi);
    unsigned long long rd = 0, wr = 0;
    io_parse(t.buf.data(), rd, wr);
    if (size > 1023) {
        char buf[1024];
        memcpy(buf, data, 1023);
        buf[1023] = 0;
        stat_parse(buf, pi);
    }
    return 0;
}
