// One line of the recording, written by the one writer that knows its two
// forms: the comma-separated line "MEM,T0001,1.0,2.0" and the rrdtool command
// "rrdtool update mem.rrd 1204725903:1.0:2.0". A section names the line kind,
// adds its values with their formats and ends the line; it never asks which
// form is being written.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>

enum line_flags : unsigned {
    // A comma follows every value instead of coming before it (NET, NETPACKET:
    // "NET,T0001,1.0,2.0,").
    line_trailing_comma = 1,
    // The comma-separated form even in an rrdtool recording (HUGEPAGES).
    line_csv_always = 2,
    // The rrdtool file is named whole, without ".rrd" added (the disk-group
    // files "dgbusy.rdd").
    line_rrd_file_whole = 4,
};

struct record_line {
    // tag: the line's first field ("MEM", "DISKBUSY1"), or null for a line
    // that only an rrdtool recording has; rrd: the rrdtool file without ".rrd"
    // ("mem", "diskbusy1"), or null for a kind that has no rrdtool form: then
    // nothing at all is written in an rrdtool recording.
    record_line(const char *tag, const char *rrd, unsigned flags = 0);
    // Ends the line if end() was not called.
    ~record_line();
    record_line(const record_line &) = delete;
    record_line &operator=(const record_line &) = delete;

    // A value in both forms, formatted by fmt ("%.1f"), with its separator.
    void add(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    // A field that only the comma-separated form has.
    void csv(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    // A figure that does not exist: an empty field, or rrdtool's unknown "U".
    void none();
    // A figure out of its range: the comma-separated form writes the mark
    // `text` ("101.00"), rrdtool its unknown "U".
    void csv_or_none(const char *text);
    // A name from outside, with its commas, line ends and control bytes
    // replaced: the comma-separated form only.
    void name(const char *raw);
    void end();

    // False when this recording writes no such line (a kind without the
    // form of this recording): a section may skip its work.
    bool on() const { return active; }

  private:
    void separator();
    void field(const char *fmt, va_list ap) __attribute__((format(printf, 2, 0)));
    bool rrd_form;
    bool active;
    bool trailing;
    bool ended = false;
};

// v as printf's "%.1f" writes it, into out; 0 for a value it leaves to
// printf (not finite, or of 10^14 or more).
size_t format_tenths(char (&out)[32], double v);

// A header line, naming the columns of a kind, as formatted: "MEM,Memory MB
// alpha,memtotal,...". The same text in both forms of recording.
void header_line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// A header line left open: the header that follows writes its line end
// (NETPACKET, ended by the disk header lines at start).
void header_text(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// A header line only a comma-separated recording has: one written at first
// use (NFS), or again to announce columns added during the run (an rrdtool
// recording is told of those by rrd_add_sources).
void csv_header_line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// A header written at the first use of its kind (VM, NFS, HUGEPAGES,
// CPUTICKS): due() is true once, until reset().
struct first_use {
    bool done = false;
    bool due() {
        bool now = !done;
        done = true;
        return now;
    }
    void reset() { done = false; }
};

// A note about the run that is not a figure (a device that came or went):
// "ERROR,T0001, <text>" or, in an rrdtool recording, the comment "# <text>".
void record_note(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// True in an rrdtool recording: for the few texts that are not lines of a
// kind (the comments of an rrdtool recording, "# disk sdz ...").
bool rrd_recording();
