// The proc file cache's split of a whole file into lines, and the blank
// squeezing applied to its lines.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_text t(data, size);
    if (t.line.size() != static_cast<size_t>(t.lines) + 1) __builtin_trap();
    for (char *l : t.line) {
        size_t before = strlen(l);
        strip_spaces(l);
        if (strlen(l) > before) __builtin_trap();
    }
    return 0;
}
