// What the two disk-table targets share: the input after its first byte as the
// whole text of a file, read into a table of as many entries as that byte says (the -d
// limit), then each of its lines parsed alone.
#pragma once
#include <cstdio>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "stats/storage/storage.h"

template <typename Read, typename Line>
int fuzz_disk_source(const uint8_t *data, size_t size, Read read, Line parse_line) {
    if (size == 0) return 0;
    int max = data[0] % 64;
    std::vector<dsk_stat> table(static_cast<size_t>(max));
    std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    int n = read(text, table.data(), max);
    if (n < 0 || n > max) __builtin_trap();
    fuzz_text t(data + 1, size - 1);
    dsk_stat d;
    for (int i = 0; i < t.lines; i++) parse_line(t.line[i], d);
    return 0;
}
