#include "record/line.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/names.h"
#include "record/record.h"

bool rrd_recording() { return cfg.show_rrd != 0; }

record_line::record_line(const char *tag, const char *rrd, unsigned flags)
    : rrd_form(cfg.show_rrd && !(flags & line_csv_always)),
      active(rrd_form ? rrd != nullptr : tag != nullptr),
      trailing(!rrd_form && (flags & line_trailing_comma)) {
    if (!active) return;
    const char *t = timestamp(loop, timer);
    if (rrd_form)
        fprintf(fp, "rrdtool update %s%s %s", rrd, flags & line_rrd_file_whole ? "" : ".rrd", t);
    else {
        fputs_unlocked(tag, fp);
        putc_unlocked(',', fp);
        fputs_unlocked(t, fp);
        if (trailing) putc_unlocked(',', fp);
    }
}

record_line::~record_line() { end(); }

void record_line::end() {
    if (!active || ended) return;
    ended = true;
    putc_unlocked('\n', fp);
}

void record_line::separator() {
    if (!trailing) putc_unlocked(rrd_form ? ':' : ',', fp);
}

// The digits of v, backwards from end; returns where they start.
static char *digits_back(char *end, unsigned long long v) {
    do {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    return end;
}

static char *signed_back(char *end, long long v) {
    unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : v;
    char *s = digits_back(end, mag);
    if (v < 0) *--s = '-';
    return s;
}

size_t format_tenths(char (&out)[32], double v) {
    // Beyond 2^50 tenths the residual below may not be exact: printf says it.
    if (!std::isfinite(v) || std::fabs(v) >= 1e14) return 0;
    double a = std::fabs(v);
    // a * 10 rounded, and what that rounding lost (exact by the fused
    // multiply-add): printf rounds the exact binary value, halves to even.
    double r = a * 10.0;
    double lost = std::fma(a, 10.0, -r);
    double n = std::nearbyint(r);
    double below = std::floor(r);
    if (r - below == 0.5 && lost != 0) n = lost > 0 ? below + 1 : below;
    auto tenths = static_cast<unsigned long long>(n);
    char buf[32], *end = buf + sizeof(buf);
    *--end = static_cast<char>('0' + tenths % 10);
    *--end = '.';
    char *s = digits_back(end, tenths / 10);
    if (std::signbit(v)) *--s = '-';
    size_t len = static_cast<size_t>(buf + sizeof(buf) - s);
    memcpy(out, s, len);
    out[len] = 0;
    return len;
}

// The formats of nearly every value are written without printf, which costs
// more than the rest of a line; any other format, or a value that the short
// form would not give exactly as printf does, is left to printf (ap untouched).
static bool field_fast(const char *fmt, va_list ap) {
    char buf[32], *end = buf + sizeof(buf), *s;
    if (strcmp(fmt, "%.1f") == 0 || strcmp(fmt, "%.1lf") == 0) {
        va_list peek;
        va_copy(peek, ap);
        size_t len = format_tenths(buf, va_arg(peek, double));
        va_end(peek);
        if (len == 0) return false;
        fwrite_unlocked(buf, 1, len, fp);
        return true;
    }
    if (strcmp(fmt, "%d") == 0)
        s = signed_back(end, va_arg(ap, int));
    else if (strcmp(fmt, "%ld") == 0)
        s = signed_back(end, va_arg(ap, long));
    else if (strcmp(fmt, "%lld") == 0)
        s = signed_back(end, va_arg(ap, long long));
    else if (strcmp(fmt, "%llu") == 0)
        s = digits_back(end, va_arg(ap, unsigned long long));
    else
        return false;
    fwrite_unlocked(s, 1, static_cast<size_t>(end - s), fp);
    return true;
}

void record_line::field(const char *fmt, va_list ap) {
    separator();
    if (!field_fast(fmt, ap)) vfprintf(fp, fmt, ap);
    if (trailing) putc_unlocked(',', fp);
}

void record_line::add(const char *fmt, ...) {
    if (!active) return;
    va_list ap;
    va_start(ap, fmt);
    field(fmt, ap);
    va_end(ap);
}

void record_line::csv(const char *fmt, ...) {
    if (!active || rrd_form) return;
    va_list ap;
    va_start(ap, fmt);
    field(fmt, ap);
    va_end(ap);
}

void record_line::none() {
    if (!active) return;
    separator();
    if (rrd_form) putc_unlocked('U', fp);
    if (trailing) putc_unlocked(',', fp);
}

void record_line::csv_or_none(const char *text) {
    if (!active) return;
    separator();
    fputs_unlocked(rrd_form ? "U" : text, fp);
    if (trailing) putc_unlocked(',', fp);
}

void record_line::name(const char *raw) {
    if (!active || rrd_form) return;
    separator();
    for (const char *s = raw; *s; s++)
        putc_unlocked(name_byte_unsafe(static_cast<unsigned char>(*s), name_use::field) ? '_' : *s,
                      fp);
    if (trailing) putc_unlocked(',', fp);
}

void header_line(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(fp, fmt, ap);
    va_end(ap);
    fputc('\n', fp);
}

void header_text(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(fp, fmt, ap);
    va_end(ap);
}

void csv_header_line(const char *fmt, ...) {
    if (cfg.show_rrd) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(fp, fmt, ap);
    va_end(ap);
    fputc('\n', fp);
}

void record_note(const char *fmt, ...) {
    if (cfg.show_rrd)
        fputs("# ", fp);
    else
        fprintf(fp, "ERROR,%s, ", timestamp(loop, timer));
    va_list ap;
    va_start(ap, fmt);
    vfprintf(fp, fmt, ap);
    va_end(ap);
    fputc('\n', fp);
}
