// The rewrite of the one-line kernel version text into lines, as a read of
// /proc/version does it, then the split.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> buf(data, data + size);
    buf.push_back(0);
    if (size > 0) version_rewrite(buf.data(), size);
    std::vector<char *> line;
    split_lines(buf.data(), size, line);
    return 0;
}
