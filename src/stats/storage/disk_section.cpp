// The disk sections: the busy map, the statistics table and the graph, the
// top-disk check, and the DISK... recording lines.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/loop.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "core/status.h"
#include "kernel/counter.h"
#include "kernel/names.h"
#include "kernel/proc_cache.h"
#include "metrics/sink.h"
#include "record/line.h"
#include "record/record.h"
#include "record/rrd_names.h"
#include "screen/screen.h"
#include "stats/storage/disk_index.h"
#include "stats/storage/disk_section.h"
#include "stats/storage/storage.h"

// Takes one disk reading per pass and turns the counters into rates, which go to the curses pads
// when the screen is on and to recording lines otherwise. Both paths compare an entry with the
// same-named device of the previous reading, so a device that changes position keeps its own
// figures. The screen walks the current table by position, while the recording walks the columns
// fixed by the first reading, so a header needs that reading first. The variable below holds the
// highest disk number drawn and only grows until the reset, so the map panel does not shrink when
// a device goes away.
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

disk_figures disk_figs;

char map_char(double busy) {
    static const struct {
        double above;
        char ch;
    } bands[] = {{80, '#'}, {60, 'X'}, {40, 'O'}, {30, 'o'}, {20, '+'}, {10, '-'}, {5, '.'}};
    // The bands must stay in falling order because the first match wins. The limits are exclusive,
    // so exactly 80 gives X and exactly 5 gives the underscore.
    for (auto &b : bands)
        if (busy > b.above) return b.ch;
    return '_';
}

// Names without digits right after the fifth character all give 0: sda is too short, and nvme0n1
// leaves "n1", which does not parse. Such disks share the map's first cell, where the last one
// drawn shows.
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
        char ch = map_char(disk_figs.rates[i].busy);
        int n = disk_number(p->dk[i].dk_name);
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
    if (cfg.show_disk == disk_stats)
        mvwprintw(
            paddisk, 1, 0,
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
    // The bar has 50 cells for 100%, so each letter stands for 2%. Rounding up gives even a tiny
    // share one letter.
    int n = static_cast<int>(std::ceil(share / 2));
    colour_on(pad, pair);
    for (int k = 0; k < n; k++) waddch(pad, static_cast<chtype>(ch));
    colour_off(pad);
}

void graph_row(WINDOW *pad, int row, const char *name, const disk_rates &r,
               unsigned long long dk_time, double peak) {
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
    peak = std::min(peak, 100.0);
    mvwprintw(pad, row, 28 + static_cast<int>(std::floor(peak * 0.5)), ">");
    mvwprintw(pad, row, 77, "|");
}

static void stats_row(int row, int i, const disk_rates &r) {
    mvwprintw(paddisk, row, 0, "%-8s %3.0f%% %8.1f %8.1fKB/s %6.1f %5.1fKB  %3.0f%% %9.1fKB/s ",
              shown_name(p->dk[i]).s, r.busy, r.read, r.write, r.xfers, static_cast<double>(r.size),
              disk_busy_peak[i], disk_rate_peak[i]);
    if (disk_figs.inflight_known)
        wprintw(paddisk, "%3d", static_cast<int>(p->dk[i].dk_inflight));
    else
        wprintw(paddisk, "%3s", "?");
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

// The rows of the disk panel: every device, or only the busy ones.
static bool has_row(const disk_rates &r) { return cfg.show_all || r.busy >= 1.0; }

static void disk_rows(pass_state &ps) {
    if (cfg.show_disk) panel_heading();
    int r = 0;
    for (int i = 0; i < disks; i++) {
        const disk_rates &d = disk_figs.rates[i];
        if (!has_row(d)) continue;
        if (cfg.show_disk == disk_stats)
            stats_row(r + 2, i, d);
        else if (cfg.show_disk == disk_graph)
            graph_row(paddisk, r + 2, shown_name(p->dk[i]).s, d, p->dk[i].dk_time,
                      disk_busy_peak[i]);
        if (cfg.show_disk == disk_stats || cfg.show_disk == disk_graph) r++;
    }
    if (cfg.show_disk) place_panel(paddisk, std::min(r + 2, getmaxy(paddisk)), ps);
    if (cfg.show_verbose) verbose_disk(disk_figs.top_busy, disk_figs.top_name);
}

// Devices first seen after the header line are added as new last columns,
// each announced by its group's header lines written again; only past the
// last group is one left out. A device that has gone is named once.
namespace {
std::vector<dsk_stat> reported; // left out: no group has room
name_index reported_index;
std::vector<char> column_away; // per column: its going has been named
const char *const rrd_names[5] = {"diskbusy", "diskread", "diskwrite", "diskxfer", "diskbsize"};
const char *const tags[5] = {"DISKBUSY", "DISKREAD", "DISKWRITE", "DISKXFER", "DISKBSIZE"};
} // namespace

static void note(const char *raw, const char *what) {
    record_note("disk %s %s", clean_name<32>(raw).s, what);
}

// The device at position i has no column and no group has room: named once.
static bool newly_left_out(int i) {
    if (reported_index.find(reported.data(), disk_key(p->dk[i])) >= 0) return false;
    reported.push_back(p->dk[i]);
    reported_index.build(reported.data(), static_cast<int>(reported.size()));
    return true;
}

// Devices that came since the last pass get their columns now, and those
// that went are found, so that the writer only names them.
static void columns_of_this_pass(disk_figures &f, double elapsed) {
    f.arrivals.clear();
    f.group_grown.assign(17, 0);
    for (int i = 0; i < disks; i++) {
        if (column_of(disk_key(p->dk[i])) >= 0) continue;
        // dskgrp names 16 groups; the columns stay within them.
        if (disk_columns() >= 16 * cfg.disks_per_line) {
            if (newly_left_out(i)) f.arrivals.push_back({-1, i});
            continue;
        }
        int c = disk_add_column(i);
        column_away.resize(static_cast<size_t>(c) + 1, 0);
        f.arrivals.push_back({c, i});
        f.group_grown[static_cast<size_t>(c / cfg.disks_per_line)] = 1;
    }
    int n = disk_columns();
    f.gone.clear();
    column_away.resize(static_cast<size_t>(n), 0);
    for (int c = 0; c < n; c++) {
        bool away = column_at(c) < 0;
        if (away && !column_away[c]) f.gone.push_back(c);
        column_away[c] = away;
    }
    f.column_rates.resize(static_cast<size_t>(n));
    f.column_has.resize(static_cast<size_t>(n));
    for (int c = 0; c < n; c++) {
        int i = column_at(c);
        // Gone, or new with no earlier reading: the interval has no figure.
        f.column_has[c] = i >= 0 && disk_then(i) && elapsed > 0;
        f.column_rates[c] = f.column_has[c] ? f.rates[i] : disk_rates{0, 0, 0, 0, 0};
    }
}

void disk_read(pass_state &ps) {
    proc_read_pass(P_STAT);
    if (!proc_disk(ps.elapsed)) zolt_stop(status_bad_disk_io);
    ps.disk_read.note(loop);
    disk_baseline(ps.disk_read.baseline);
}

// The screen's peaks and map height, and the recording's columns, change
// only in the passes that show or record them.
void disk_compute(pass_state &ps) {
    disk_figures &f = disk_figs;
    f.rates.resize(static_cast<size_t>(std::max(disks, 0)));
    f.top_busy = 0.0;
    f.top_name = "";
    f.inflight_known = true;
    for (int i = 0; i < disks; i++) {
        disk_rates &d = f.rates[i];
        d = rates_of(p->dk[i], disk_then(i), ps.elapsed);
        if (d.busy > f.top_busy) {
            f.top_busy = d.busy;
            f.top_name = p->dk[i].dk_name;
        }
    }
    bool rows = cfg.show_disk || cfg.show_verbose;
    if (cfg.cursed && cfg.show_diskmap)
        for (int i = 0; i < disks; i++) mapmax = std::max(mapmax, disk_number(p->dk[i].dk_name));
    if (cfg.cursed && rows)
        for (int i = 0; i < disks; i++) {
            const disk_rates &d = f.rates[i];
            disk_busy_peak[i] = std::max(disk_busy_peak[i], d.busy);
            disk_rate_peak[i] = std::max(disk_rate_peak[i], d.read + d.write);
            // The graph's scale ends at 100: a drawn peak stays within it.
            if (cfg.show_disk == disk_graph && has_row(d))
                disk_busy_peak[i] = std::min(disk_busy_peak[i], 100.0);
        }
    if (!cfg.cursed && rows) columns_of_this_pass(f, ps.elapsed);
}

void disk_panel(pass_state &ps) {
    if (cfg.show_diskmap) disk_map(ps);
    if (cfg.show_disk || cfg.show_verbose) disk_rows(ps);
}

// One header line of group g.
static void header_group(int kind, int g) {
    static const char *const titles[5] = {"Disk %Busy", "Disk Read KB/s", "Disk Write KB/s",
                                          "Disk transfers per second", "Disk Block Size"};
    int first = g * cfg.disks_per_line, end = std::min(disk_columns(), first + cfg.disks_per_line);
    std::string line =
        std::string(tags[kind]) + dskgrp(first) + "," + titles[kind] + " " + cfg.run_name;
    for (int c = first; c < end; c++) (line += ",") += clean_name<32>(column_name(c)).s;
    header_line("%s", line.c_str());
}

// rrdtool keeps a fixed set of data sources per file: one is added to each
// file of the column's line, unless the column starts a line of its own.
static void rrd_add_disk_sources(int c) {
    if (c % cfg.disks_per_line == 0) return;
    char ds[32], file[32];
    rrd_ds_name(ds, sizeof(ds), column_name(c), c + 1, "");
    for (const char *kind : rrd_names) {
        snprintf(file, sizeof(file), "%s%s", kind, dskgrp(c));
        rrd_add_sources(file, {ds});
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

void disk_record(const pass_state &) {
    if (!cfg.show_disk && !cfg.show_verbose) return;
    const disk_figures &f = disk_figs;
    for (const disk_arrival &a : f.arrivals) {
        if (a.column < 0) {
            note(p->dk[a.position].dk_name, "appeared after the header line: not recorded");
            continue;
        }
        note(column_name(a.column),
             "appeared after the header line: recorded in a new last column");
        if (rrd_recording()) rrd_add_disk_sources(a.column);
    }
    for (int c : f.gone) note(column_name(c), "has gone: no values while it is away");
    // The header lines of the groups that gained a column, with the new names last.
    if (!rrd_recording())
        for (int kind = 0; kind < 5; kind++)
            for (size_t g = 0; g < f.group_grown.size(); g++)
                if (f.group_grown[g]) header_group(kind, static_cast<int>(g));
    int n = static_cast<int>(f.column_has.size());
    char tag[32], file[32];
    for (int kind = 0; kind < 5; kind++)
        for (int first = 0; first < n; first += cfg.disks_per_line) {
            snprintf(tag, sizeof(tag), "%s%s", tags[kind], dskgrp(first));
            snprintf(file, sizeof(file), "%s%s", rrd_names[kind], dskgrp(first));
            record_line line(tag, file);
            for (int c = first; c < std::min(n, first + cfg.disks_per_line); c++) {
                double v = kind_value(f.column_rates[c], kind);
                if (!f.column_has[c])
                    line.none();
                else if (kind == 0 && (v > 100 || v < 0))
                    line.csv_or_none("101.00");
                else
                    line.add("%.1f", v);
            }
        }
}

// The NETPACKET header line before this block has no line end of its own.
void disk_header() {
    header_line("%s", "");
    int n = disk_columns();
    for (int kind = 0; kind < 5; kind++)
        for (int c = 0; c < n; c += cfg.disks_per_line) header_group(kind, c / cfg.disks_per_line);
}

void disk_section_reset() {
    reported.clear();
    column_away.clear();
    reported_index = name_index();
    mapmax = 0;
    disk_figs = disk_figures();
}

// A recording names each device by its column; the screen and a run that
// only serves have the devices of this reading. A device new in this reading
// (or gone) has no figure, nor one whose busy share went out of range.
void disk_metrics(const pass_state &ps, metric_sink &out) {
    if (!cfg.show_disk && !cfg.show_verbose) return;
    const disk_figures &f = disk_figs;
    static const report::family *const fams[5] = {
        &metric_sink::family("DISK", "DISKBUSY"), &metric_sink::family("DISK", "DISKREAD"),
        &metric_sink::family("DISK", "DISKWRITE"), &metric_sink::family("DISK", "DISKXFER"),
        &metric_sink::family("DISK", "DISKBSIZE")};
    auto put = [&](const char *name, const disk_rates &r) {
        metric_labels labels{{"disk", clean_name<32>(name).s}};
        for (int kind = 0; kind < 5; kind++) {
            double v = kind_value(r, kind);
            if (kind == 0 && (v > 100 || v < 0)) continue;
            out.add_as(*fams[kind], labels, "%.1f", v);
        }
    };
    if (!cfg.cursed) {
        for (size_t c = 0; c < f.column_has.size(); c++)
            if (f.column_has[c]) put(column_name(static_cast<int>(c)), f.column_rates[c]);
        return;
    }
    for (int i = 0; i < disks && static_cast<size_t>(i) < f.rates.size(); i++)
        if (disk_then(i) && ps.elapsed > 0) put(p->dk[i].dk_name, f.rates[i]);
}
