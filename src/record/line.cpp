#include "record/line.h"

#include <cstdarg>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/names.h"
#include "record/record.h"

bool rrd_recording() { return show_rrd != 0; }

record_line::record_line(const char *tag, const char *rrd, unsigned flags)
    : rrd_form(show_rrd && !(flags & line_csv_always)),
      active(rrd_form ? rrd != nullptr : tag != nullptr),
      trailing(!rrd_form && (flags & line_trailing_comma)) {
    if (!active) return;
    const char *t = timestamp(loop, timer);
    if (rrd_form)
        fprintf(fp, "rrdtool update %s%s %s", rrd, flags & line_rrd_file_whole ? "" : ".rrd", t);
    else
        fprintf(fp, "%s,%s%s", tag, t, trailing ? "," : "");
}

record_line::~record_line() { end(); }

void record_line::end() {
    if (!active || ended) return;
    ended = true;
    fputc('\n', fp);
}

void record_line::separator() {
    if (!trailing) fputc(rrd_form ? ':' : ',', fp);
}

void record_line::field(const char *fmt, va_list ap) {
    separator();
    vfprintf(fp, fmt, ap);
    if (trailing) fputc(',', fp);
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
    if (rrd_form) fputc('U', fp);
    if (trailing) fputc(',', fp);
}

void record_line::csv_or_none(const char *text) {
    if (!active) return;
    separator();
    fputs(rrd_form ? "U" : text, fp);
    if (trailing) fputc(',', fp);
}

void record_line::name(const char *raw) {
    if (!active || rrd_form) return;
    separator();
    for (const char *s = raw; *s; s++)
        fputc(name_byte_unsafe(static_cast<unsigned char>(*s), name_use::field) ? '_' : *s, fp);
    if (trailing) fputc(',', fp);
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
    if (show_rrd) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(fp, fmt, ap);
    va_end(ap);
    fputc('\n', fp);
}

void record_note(const char *fmt, ...) {
    if (show_rrd)
        fputs("# ", fp);
    else
        fprintf(fp, "ERROR,%s, ", timestamp(loop, timer));
    va_list ap;
    va_start(ap, fmt);
    vfprintf(fp, fmt, ap);
    va_end(ap);
    fputc('\n', fp);
}
