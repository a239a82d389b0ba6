#include "kernel/names.h"

bool name_byte_unsafe(unsigned char c, name_use use) {
    if (c < 0x20 || c == 0x7f) return true; // line ends and every other control byte
    if (c == ',' && use != name_use::command) return true;
    return c == '/' && use == name_use::file;
}

size_t clean_copy(char *out, size_t size, const char *raw, name_use use) {
    if (size == 0) return 0;
    size_t n = 0;
    for (; raw && raw[n] && n + 1 < size; n++) {
        unsigned char c = static_cast<unsigned char>(raw[n]);
        out[n] = name_byte_unsafe(c, use) ? '_' : raw[n];
    }
    out[n] = 0;
    return n;
}

void clean_in_place(char *s, name_use use) {
    for (; *s; s++)
        if (name_byte_unsafe(static_cast<unsigned char>(*s), use)) *s = '_';
}
