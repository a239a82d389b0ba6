// The disk sections: the busy map, the statistics table and the graph, the
// top-disk check, and the DISK... recording lines.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/settings.h"
#include "control/snapshot.h"
#include "kernel/counter.h"
#include "kernel/names.h"
#include "kernel/proc_cache.h"
#include "record/record.h"
#include "record/rrd_names.h"
#include "screen/screen.h"
#include "stats/storage/disk_index.h"
#include "stats/storage/disk_section.h"
#include "stats/storage/storage.h"

int mapmax = 0;

unsigned long long disk_delta(unsigned long long now, unsigned long long then,
                              unsigned long long range) {
    now = counter_unwrapped(now, then, range);
    return now > then ? now - then : 0;
}

unsigned long long disk_kb_delta(unsigned long long now, unsigned long long then) {
    return disk_delta(now, then, counter_range / 2);
}

unsigned long long disk_xfers_delta(const dsk_stat &now, const dsk_stat &then) {
    bool summed = now.dk_xfers == now.dk_reads + now.dk_writes &&
                  then.dk_xfers == then.dk_reads + then.dk_writes;
    // A sum of two counters does not wrap as one: each is taken across its own wrap.
    if (summed && (counter_wrapped(now.dk_reads, then.dk_reads) ||
                   counter_wrapped(now.dk_writes, then.dk_writes)))
        return disk_delta(now.dk_reads, then.dk_reads) + disk_delta(now.dk_writes, then.dk_writes);
    return disk_delta(now.dk_xfers, then.dk_xfers);
}

unsigned long long disk_busy_delta(const dsk_stat &now, const dsk_stat &then) {
    if (counter_wrapped(now.dk_io_ms, then.dk_io_ms))
        return (now.dk_io_ms + counter_range) / 10 - then.dk_time;
    return disk_delta(now.dk_time, then.dk_time);
}

disk_rates rates_of(const dsk_stat &now, const dsk_stat *then, double elapsed) {
    disk_rates r = {0.0, 0.0, 0.0, 0.0, 0};
    if (!then || elapsed <= 0) return r;
    unsigned long long dr = disk_kb_delta(now.dk_rkb, then->dk_rkb);
    unsigned long long dw = disk_kb_delta(now.dk_wkb, then->dk_wkb);
    unsigned long long dx = disk_xfers_delta(now, *then);
    r.busy = static_cast<double>(disk_busy_delta(now, *then)) / elapsed;
    r.read = static_cast<double>(dr) / elapsed;
    r.write = static_cast<double>(dw) / elapsed;
    r.xfers = static_cast<double>(dx) / elapsed;
    r.size = dx > 0 ? (dr + dw) / dx : 0;
    return r;
}

// The rates of the device at position i of p's table.
static disk_rates rates_at(int i, double elapsed) {
    return rates_of(p->dk[i], disk_then(i), elapsed);
}

char map_char(double busy) {
    static const struct {
        double above;
        char ch;
    } bands[] = {{80, '#'}, {60, 'X'}, {40, 'O'}, {30, 'o'}, {20, '+'}, {10, '-'}, {5, '.'}};
    for (auto &b : bands)
        if (busy > b.above) return b.ch;
    return '_';
}

int disk_number(const char *name) {
    if (strlen(name) <= 5) return 0;
    char *end;
    long n = strtol(name + 5, &end, 10);
    if (end == name + 5) return 0;
    // Far beyond the map either way; kept small enough for its arithmetic.
    return static_cast<int>(std::clamp(n, -(1L << 20), 1L << 20));
}

void disk_map(pass_state &ps) {
    werase(padmap);
    section_title(padmap, "Disk %%Busy Map");
    mvwprintw(padmap, 0, 20, "Key: #=80%% X=60%% O=40%% o=30%% +=20%% -=10%% .=5%% _=0%%");
    mvwprintw(padmap, 1, 0,
              "             hdisk(s)  1         2         3         4         5         6   ");
    mvwprintw(padmap, 2, 0,
              "             0123456789012345678901234567890123456789012345678901234567890123");
    mvwprintw(padmap, 3, 0, "hdisk0 to 63 ");
    for (int i = 0; i < disks; i++) {
        char ch = map_char(rates_at(i, ps.elapsed).busy);
        int n = disk_number(p->dk[i].dk_name);
        if (n > mapmax) mapmax = n;
        int row = n / 64 + 3, col = n - (n / 64) * 64 + 13;
        if (row >= 0 && row < getmaxy(padmap) && col >= 0 && col < getmaxx(padmap))
            mvwprintw(padmap, row, col, "%c", ch);
    }
    place_panel(padmap, std::min(mapmax / 64 + 4, getmaxy(padmap)), ps);
}

static void panel_heading() {
    werase(paddisk);
    section_title(paddisk, "Disk I/O");
    const char *source = disk_mode == 2   ? "(/proc/diskstats)"
                         : disk_mode == 3 ? "(/proc/partitions)"
                                          : "(/proc/stat+disk_io)";
    mvwprintw(paddisk, 0, 15, "%s", source);
    mvwprintw(paddisk, 0, 40, "all data is Kbytes per second");
    if (show_disk == 1)
        mvwprintw(paddisk, 1, 0,
                  "DiskName Busy    Read    Write       Xfers   Size  Peak%%  Peak-RW    InFlight ");
    else
        mvwprintw(paddisk, 1, 0,
                  "DiskName Busy  Read WriteKB|0          |25         |50          |75       100|");
}

// The last 8 characters of the whole name: they tell partitions apart.
static clean_name<9> shown_name(const dsk_stat &d) {
    const char *name = disk_key(d);
    size_t len = strlen(name);
    return clean_name<9>(len > 8 ? name + len - 8 : name);
}

static void letters(WINDOW *pad, int pair, char ch, double share) {
    int n = static_cast<int>(std::ceil(share / 2));
    colour_on(pad, pair);
    for (int k = 0; k < n; k++) waddch(pad, static_cast<chtype>(ch));
    colour_off(pad);
}

void graph_row(WINDOW *pad, int row, const char *name, const disk_rates &r,
               unsigned long long dk_time, double &peak) {
    if (wmove(pad, row, 0) == ERR) return;
    mvwprintw(pad, row, 0, "%-8s %3.0f%% %6.1f %6.1f", name, r.busy, r.read, r.write);
    mvwprintw(pad, row, 27, "|                                                  ");
    double b = std::min(r.busy, 100.0), rw = r.read + r.write;
    if (b <= 0 || rw <= 0.1) {
        if (dk_time == 0) mvwprintw(pad, row, 27, "| disk busy not available");
    } else {
        wmove(pad, row, 28);
        letters(pad, 4, 'W', r.write * b / rw);
        letters(pad, 6, 'R', r.read * b / rw);
    }
    if (peak > 100) peak = 100;
    mvwprintw(pad, row, 28 + static_cast<int>(std::floor(peak * 0.5)), ">");
    mvwprintw(pad, row, 77, "|");
}

static void stats_row(int row, int i, const disk_rates &r) {
    mvwprintw(paddisk, row, 0, "%-8s %3.0f%% %8.1f %8.1fKB/s %6.1f %5.1fKB  %3.0f%% %9.1fKB/s %3d",
              shown_name(p->dk[i]).s, r.busy, r.read, r.write, r.xfers, static_cast<double>(r.size),
              disk_busy_peak[i], disk_rate_peak[i], static_cast<int>(p->dk[i].dk_inflight));
}

void verbose_disk(double top_busy, const char *top_name) {
    if (top_busy > 60) {
        colour_on(padverb, 4);
        mvwprintw(padverb, 3, 0, " DANGER");
    } else if (top_busy > 40) {
        colour_on(padverb, 6);
        mvwprintw(padverb, 3, 0, "Warning");
    } else {
        colour_on(padverb, 1);
        mvwprintw(padverb, 3, 0, "     OK");
    }
    colour_off(padverb);
    mvwprintw(padverb, 3, 8, "-> Top Disk %8s %%busy %5.1f%%\t>40%%\t>60%%          ",
              clean_name<32>(top_name).s, top_busy);
}

static void disk_panel(pass_state &ps) {
    if (show_disk) panel_heading();
    double top_busy = 0.0;
    const char *top_name = "";
    int r = 0;
    for (int i = 0; i < disks; i++) {
        disk_rates d = rates_at(i, ps.elapsed);
        if (d.busy > top_busy) {
            top_busy = d.busy;
            top_name = p->dk[i].dk_name;
        }
        disk_busy_peak[i] = std::max(disk_busy_peak[i], d.busy);
        disk_rate_peak[i] = std::max(disk_rate_peak[i], d.read + d.write);
        if (!show_all && d.busy < 1.0) continue;
        if (show_disk == 1)
            stats_row(r + 2, i, d);
        else if (show_disk == 2)
            graph_row(paddisk, r + 2, shown_name(p->dk[i]).s, d, p->dk[i].dk_time,
                      disk_busy_peak[i]);
        if (show_disk == 1 || show_disk == 2) r++;
    }
    if (show_disk) place_panel(paddisk, std::min(r + 2, getmaxy(paddisk)), ps);
    if (show_verbose) verbose_disk(top_busy, top_name);
}

// Devices first seen after the header line are added as new last columns,
// each announced by its group's header lines written again; only past the
// last group is one left out. A device that has gone is named once.
namespace {
std::vector<dsk_stat> reported; // left out: no group has room
name_index reported_index;
std::vector<disk_rates> column_rates;
std::vector<char> column_has;  // per column: a rate exists for this interval
std::vector<char> column_away; // per column: its going has been named
std::vector<char> group_grown;
const char *const rrd_names[5] = {"diskbusy", "diskread", "diskwrite", "diskxfer", "diskbsize"};
} // namespace

static void note(const char *raw, const char *what) {
    clean_name<32> name(raw);
    if (show_rrd)
        fprintf(fp, "# disk %s %s\n", name.s, what);
    else
        fprintf(fp, "ERROR,%s, disk %s %s\n", timestamp(loop, timer), name.s, what);
}

static void report_left_out(int i) {
    if (reported_index.find(reported.data(), disk_key(p->dk[i])) >= 0) return;
    reported.push_back(p->dk[i]);
    reported_index.build(reported.data(), static_cast<int>(reported.size()));
    note(p->dk[i].dk_name, "appeared after the header line: not recorded");
}

// rrdtool keeps a fixed set of data sources per file: one is added to each
// file of the column's line, unless the column starts a line of its own.
static void rrd_add_sources(int c) {
    if (c % disks_per_line == 0) return;
    char ds[32];
    rrd_ds_name(ds, sizeof(ds), column_name(c), c + 1, "");
    for (int kind = 0; kind < 5; kind++)
        fprintf(fp, "rrdtool tune %s%s.rrd DS:%s:GAUGE:%d:U:U\n", rrd_names[kind], dskgrp(c), ds,
                rrd_heartbeat());
}

static void add_new_disks() {
    group_grown.assign(17, 0);
    for (int i = 0; i < disks; i++) {
        if (column_of(disk_key(p->dk[i])) >= 0) continue;
        // dskgrp names 16 groups; the columns stay within them.
        if (disk_columns() >= 16 * disks_per_line) {
            report_left_out(i);
            continue;
        }
        int c = disk_add_column(i);
        column_away.resize(static_cast<size_t>(c) + 1, 0);
        note(column_name(c), "appeared after the header line: recorded in a new last column");
        if (show_rrd) rrd_add_sources(c);
        group_grown[static_cast<size_t>(c / disks_per_line)] = 1;
    }
}

static void report_gone_disks(int n) {
    column_away.resize(static_cast<size_t>(n), 0);
    for (int c = 0; c < n; c++) {
        bool away = column_at(c) < 0;
        if (away && !column_away[c]) note(column_name(c), "has gone: no values while it is away");
        column_away[c] = away;
    }
}

static void header_group(int kind, int g);

// The header lines of the groups that gained a column, with the new names last.
static void rewrite_headers() {
    if (show_rrd) return;
    for (int kind = 0; kind < 5; kind++)
        for (size_t g = 0; g < group_grown.size(); g++)
            if (group_grown[g]) {
                header_group(kind, static_cast<int>(g));
                fprintf(fp, "\n");
            }
}

static double kind_value(const disk_rates &r, int kind) {
    switch (kind) {
    case 0: return r.busy;
    case 1: return r.read;
    case 2: return r.write;
    case 3: return r.xfers;
    default: return static_cast<double>(r.size);
    }
}

static void line_start(int kind, int c, const char *tag) {
    const char *g = dskgrp(c);
    if (show_rrd) {
        fprintf(fp, "%srrdtool update %s%s.rrd %s", kind == 0 && c == 0 ? "" : "\n",
                rrd_names[kind], g, tag);
        return;
    }
    switch (kind) {
    case 0: fprintf(fp, "%sDISKBUSY%s,%s", c == 0 ? "" : "\n", g, tag); break;
    case 1: fprintf(fp, "\nDISKREAD%s,%s", g, tag); break;
    case 2: fprintf(fp, "\nDISKWRITE%s,%s", g, tag); break;
    case 3: fprintf(fp, "\nDISKXFER%s,%s", g, tag); break;
    default: fprintf(fp, "\nDISKBSIZE%s,%s", g, tag); break;
    }
}

static void value(int kind, double v, bool has) {
    if (!has)
        fputs(show_rrd ? ":U" : ",", fp);
    else if (kind == 0 && (v > 100 || v < 0))
        fputs(show_rrd ? ":U" : ",101.00", fp);
    else if (show_rrd)
        fprintf(fp, ":%.1f", v);
    else
        fprintf(fp, ",%.1f", v);
}

void disk_record(const pass_state &ps) {
    add_new_disks();
    int n = disk_columns();
    report_gone_disks(n);
    rewrite_headers();
    column_rates.resize(static_cast<size_t>(n));
    column_has.resize(static_cast<size_t>(n));
    for (int c = 0; c < n; c++) {
        int i = column_at(c);
        // Gone, or new with no earlier reading: the interval has no figure.
        column_has[c] = i >= 0 && disk_then(i) && ps.elapsed > 0;
        column_rates[c] = column_has[c] ? rates_at(i, ps.elapsed) : disk_rates{0, 0, 0, 0, 0};
    }
    const char *tag = timestamp(loop, timer);
    for (int kind = 0; kind < 5; kind++)
        for (int c = 0; c < n; c++) {
            if (c % disks_per_line == 0) line_start(kind, c, tag);
            value(kind, kind_value(column_rates[c], kind), column_has[c]);
        }
    if (n > 0) fprintf(fp, "\n");
}

void disk_section(pass_state &ps) {
    proc_read_pass(P_STAT);
    proc_disk(ps.elapsed);
    if (show_diskmap && cursed) disk_map(ps);
    if (!show_disk && !show_verbose) return;
    if (cursed)
        disk_panel(ps);
    else
        disk_record(ps);
}

static void header_start(int kind, int c) {
    const char *g = dskgrp(c);
    switch (kind) {
    case 0: fprintf(fp, "DISKBUSY%s,Disk %%Busy %s", g, run_name); break;
    case 1: fprintf(fp, "DISKREAD%s,Disk Read KB/s %s", g, run_name); break;
    case 2: fprintf(fp, "DISKWRITE%s,Disk Write KB/s %s", g, run_name); break;
    case 3: fprintf(fp, "DISKXFER%s,Disk transfers per second %s", g, run_name); break;
    default: fprintf(fp, "DISKBSIZE%s,Disk Block Size %s", g, run_name); break;
    }
}

// One header line of group g, without its line end.
static void header_group(int kind, int g) {
    int first = g * disks_per_line, end = std::min(disk_columns(), first + disks_per_line);
    header_start(kind, first);
    for (int c = first; c < end; c++)
        fprintf(fp, ",%s", clean_name<32>(column_name(c)).s);
}

// Each line begins with a line end: the first one ends the NETPACKET header.
void disk_header() {
    int n = disk_columns();
    for (int kind = 0; kind < 5; kind++)
        for (int c = 0; c < n; c += disks_per_line) {
            fprintf(fp, "\n");
            header_group(kind, c / disks_per_line);
        }
    fprintf(fp, "\n");
}

void disk_section_reset() {
    reported.clear();
    column_away.clear();
    reported_index = name_index();
    mapmax = 0;
}
