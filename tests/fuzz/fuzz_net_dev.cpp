// /proc/net/dev: the whole text into the table of 32 interfaces, and each
// line alone as the reader collapses and scans it.
#include <cstdio>

#include "fuzz_support.h"
#include "stats/network/network.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The scan names short lines on stderr.
    stderr = fopen("/dev/null", "w");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_text t(data, size);
    std::vector<char> text(data, data + size);
    text.push_back(0);
    net_stat table[32] = {};
    int unread = 0;
    int n = net_dev_parse(text.data(), table, &unread);
    if (n < 0 || n > 32 || unread < 0) __builtin_trap();
    // Every interface read has a name, and one that ends inside its buffer.
    for (int i = 0; i < n; i++) {
        size_t len = strnlen(if_name(table[i]), sizeof(table[i].if_name));
        if (len == 0 || len == sizeof(table[i].if_name)) __builtin_trap();
    }
    net_stat one{};
    for (int i = 0; i < t.lines; i++) net_dev_line(t.line[i], &one);
    return 0;
}
