// /proc/vmstat: the whole text, and each of its lines read against the key
// it starts with and against a key it does not.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "stats/memory/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_text t(data, size);
    parse_vmstat(t.buf.data());
    for (size_t i = 0; i < t.line.size(); i++) {
        const char *line = t.line[i];
        std::string key(line, strcspn(line, " \t\n"));
        read_vmline(line, key.c_str());
        read_vmline(line, "pgpgin");
        read_vmline(line, "");
    }
    return 0;
}
