// Names from outside (host, devices, interfaces, mount points, processes,
// command lines) are data: no byte of theirs may add a field, end a line of
// the recording, leave the directory of a file name or move a terminal's
// cursor. Each such byte becomes '_', so every name keeps its length and the
// cuts the formats make stay where they were.
#pragma once
#include <cstddef>

enum class name_use {
    field,   // a field of a recording line or a name on the screen: no comma either
    command, // a command line: its commas stay (they add fields by the format's rule)
    file,    // part of a file name: no '/' either
};

// True for a byte that `use` replaces.
bool name_byte_unsafe(unsigned char c, name_use use);
// Copies raw into out (size bytes, always ended by a 0; a longer name is cut
// there) with the unsafe bytes replaced. Returns the length written.
size_t clean_copy(char *out, size_t size, const char *raw, name_use use = name_use::field);
void clean_in_place(char *s, name_use use = name_use::field);

// A cleaned copy for one expression: fprintf(fp, ",%s", clean_name<32>(n).s).
template <size_t N> struct clean_name {
    char s[N];
    explicit clean_name(const char *raw, name_use use = name_use::field) {
        clean_copy(s, N, raw, use);
    }
};
