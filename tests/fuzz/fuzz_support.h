// What the fuzz targets share: the input as a text the way the proc file
// cache holds a file (a private copy ending in a NUL byte), split into lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/proc_cache.h"

struct fuzz_text {
    std::vector<char> buf;
    std::vector<char *> line;
    int lines = 0;

    fuzz_text(const uint8_t *data, size_t size) : buf(size + 1) {
        if (size) memcpy(buf.data(), data, size);
        buf[size] = 0;
        lines = split_lines(buf.data(), size, line);
    }
    // Line i, or "" past the end, as proc_file::at gives it.
    const char *at(int i) const {
        return i >= 0 && i < static_cast<int>(line.size()) ? line[i] : "";
    }
};

// Pieces of the input between NUL bytes, as argument or value lists.
inline std::vector<std::vector<char>> fuzz_pieces(const uint8_t *data, size_t size, size_t most) {
    std::vector<std::vector<char>> out;
    size_t start = 0;
    for (size_t i = 0; i <= size && out.size() < most; i++) {
        if (i == size || data[i] == 0) {
            out.emplace_back(data + start, data + i);
            out.back().push_back(0);
            start = i + 1;
        }
    }
    return out;
}
