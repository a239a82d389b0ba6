// The partition file: its lines read into the line table as from the whole
// text of the file, the fields taken from them, and the time base found in the same text
// read as /proc/cpuinfo.
#include <cstdio>

#include "fuzz_support.h"
#include "stats/processor/lpar.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The parser names lines it cannot read on stderr; sanitizer reports
    // go to the descriptor itself and are kept.
    stderr = fopen("/dev/null", "w");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    lpar_read_lines(std::string_view(reinterpret_cast<const char *>(data), size));
    lparcfg_info l{};
    lparcfg_parse(&l);
    lparcfg_parse(&l); // a second read works on the values saved by the first
    fuzz_text t(data, size);
    long long tb = find_timebase(t.line.data(), t.lines);
    lpar_rate(l.purr_diff, l.purr_saved, tb, 1.0);
    return 0;
}
