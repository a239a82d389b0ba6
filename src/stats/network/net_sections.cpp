// The network panel, the error panel and the NET and NETPACKET lines.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/names.h"
#include "metrics/sink.h"
#include "record/line.h"
#include "record/record.h"
#include "record/rrd_names.h"
#include "screen/screen.h"
#include "stats/network/network.h"

// An interface name as a field of a line or on the screen.
using if_text = clean_name<sizeof(net_stat::if_name)>;

network_figures net_figs;
neterror_figures neterror_figs;

void net_read(pass_state &ps) {
    if (proc_net_good())
        ps.net_read.note(loop);
    else
        ps.net_read.failed();
}

// The peaks are kept by position: they follow each interface to its place
// in this reading.
static void move_peaks() {
    double read_peak[32] = {}, write_peak[32] = {};
    for (int i = 0; i < networks; i++) {
        if (net_prev[i] < 0) continue;
        read_peak[i] = net_read_peak[net_prev[i]];
        write_peak[i] = net_write_peak[net_prev[i]];
    }
    std::copy(read_peak, read_peak + 32, net_read_peak);
    std::copy(write_peak, write_peak + 32, net_write_peak);
}

// Interfaces that came after the header get new last columns; only when the
// columns are full is one left out, named once. The names kept are bounded:
// a machine that makes and drops containers all day would otherwise grow the
// list without end.
static std::set<std::string> reported;
static char column_away[net_column_max];

static bool in_columns(int i) {
    for (int k = 0; k < net_columns; k++)
        if (net_column[k] == i) return true;
    return false;
}

static void follow_columns(network_figures &f) {
    f.changes.clear();
    f.grown = false;
    if (!net_columns_fixed) return;
    for (int i = 0; i < networks; i++) {
        if (in_columns(i)) continue;
        const char *name = if_name(p->ifnets[i]);
        int k = net_add_column(i);
        if (k >= 0) {
            column_away[k] = 0;
            f.changes.push_back({net_column_change::added, net_column_name(k), k});
            f.grown = true;
        } else if (reported.size() < 1024 && reported.insert(name).second) {
            f.changes.push_back({net_column_change::left_out, name, -1});
        }
    }
    for (int k = 0; k < net_columns; k++) {
        bool away = net_column[k] < 0;
        if (away && !column_away[k])
            f.changes.push_back({net_column_change::gone, net_column_name(k), k});
        column_away[k] = away;
    }
}

// A figure needs this reading and one of the previous pass.
void net_compute(pass_state &ps) {
    network_figures &f = net_figs;
    bool read_now = ps.net_read.last == loop;
    if (read_now) move_peaks();
    f.interfaces = networks;
    f.unread = networks_unread;
    bool rates = read_now && !ps.net_read.baseline && ps.elapsed > 0;
    for (int i = 0; i < networks; i++) {
        const net_stat *before = rates && net_prev[i] >= 0 ? &q->ifnets[net_prev[i]] : nullptr;
        auto &r = f.row[i];
        r.name = if_name(p->ifnets[i]);
        r.f = net_figures_of(p->ifnets[i], before, ps.elapsed);
        r.has = before != nullptr;
        if (r.f.read > net_read_peak[i]) net_read_peak[i] = r.f.read;
        if (r.f.write > net_write_peak[i]) net_write_peak[i] = r.f.write;
        r.read_peak = net_read_peak[i];
        r.write_peak = net_write_peak[i];
    }
    follow_columns(f);
    f.columns = net_columns;
    f.start_columns = net_start_columns;
    for (int k = 0; k < net_columns; k++) {
        int i = net_column[k];
        bool has = rates && i >= 0 && i < networks && net_prev[i] >= 0;
        f.column[k] = has ? &f.row[i].f : nullptr;
    }
}

// Below the interface rows: how many interfaces the reading left out.
static int unread_row(WINDOW *pad, int interfaces, int unread) {
    if (unread <= 0) return 0;
    mvwprintw(pad, interfaces + 2, 0, "%d more interfaces not shown: only the first 32 are read",
              unread);
    return 1;
}

void net_panel(pass_state &ps) {
    const network_figures &f = net_figs;
    // Cleared first: a shorter name or fewer interfaces leave no old text.
    werase(padnet);
    section_title(padnet, "Network I/O");
    mvwprintw(padnet, 1, 0,
              "I/F Name Recv=KB/s Trans=KB/s packin packout insize outsize Peak->Recv Trans");
    for (int i = 0; i < f.interfaces; i++) {
        const auto &r = f.row[i];
        mvwprintw(padnet, i + 2, 0,
                  "%6s %7.1f %7.1f    %6.1f   %6.1f  %6.1f %6.1f    %7.1f %7.1f   ",
                  if_text(r.name).s, r.f.read, r.f.write, double(r.f.packin), double(r.f.packout),
                  double(r.f.insize), double(r.f.outsize), r.read_peak, r.write_peak);
    }
    place_panel(padnet, f.interfaces + 2 + unread_row(padnet, f.interfaces, f.unread), ps);
}

static void header_name(std::string &out, const char *raw, bool packets, bool out_side) {
    if_text name(raw); // held to the end: its text is the field's
    char field[sizeof(net_stat::if_name) + 16];
    if (packets)
        snprintf(field, sizeof(field), out_side ? "%-2s-write/s," : "%-2s-read/s,", name.s);
    else
        snprintf(field, sizeof(field), out_side ? "%-2s-write-KB/s," : "%-2s-read-KB/s,", name.s);
    out += field;
}

// The columns of the header written at start hold all receive figures and
// then all transmit figures; each column added later holds its two after
// them. The data lines follow the same order (record_figures).
static std::string header_columns(bool packets) {
    std::string out;
    for (int k = 0; k < net_start_columns; k++)
        header_name(out, net_column_name(k), packets, false);
    for (int k = 0; k < net_start_columns; k++) header_name(out, net_column_name(k), packets, true);
    for (int k = net_start_columns; k < net_columns; k++) {
        header_name(out, net_column_name(k), packets, false);
        header_name(out, net_column_name(k), packets, true);
    }
    return out;
}

// One recorded figure: KB/s (NET) or packets/s (NETPACKET), in or out.
static void record_value(record_line &line, const net_figures *f, bool packets, bool out) {
    if (!f) {
        line.none();
        return;
    }
    double v = packets ? static_cast<double>(out ? f->packout : f->packin)
               : out   ? f->write
                       : f->read;
    line.add("%.1f", v);
}

static void record_figures(const network_figures &f, const char *tag, const char *rrd,
                           bool packets) {
    record_line line(tag, rrd, line_trailing_comma);
    for (int k = 0; k < f.start_columns; k++) record_value(line, f.column[k], packets, false);
    for (int k = 0; k < f.start_columns; k++) record_value(line, f.column[k], packets, true);
    for (int k = f.start_columns; k < f.columns; k++) {
        record_value(line, f.column[k], packets, false);
        record_value(line, f.column[k], packets, true);
    }
}

// rrdtool is told of a new column's two data sources in each of its files.
static void rrd_sources(const net_column_change &c) {
    char r[32], w[32];
    rrd_ds_name(r, sizeof(r), c.name, c.column + 1, "r");
    rrd_ds_name(w, sizeof(w), c.name, c.column + 1, "w");
    for (const char *file : {"net", "netpacket"}) rrd_add_sources(file, {r, w});
}

static void say_changes(const network_figures &f) {
    for (const net_column_change &c : f.changes) {
        if_text name(c.name);
        switch (c.what) {
        case net_column_change::added:
            record_note("interface %s appeared after the header line: recorded in new last columns",
                        name.s);
            rrd_sources(c);
            break;
        case net_column_change::left_out:
            record_note("interface %s appeared after the header line: not recorded", name.s);
            break;
        case net_column_change::gone:
            record_note("interface %s has gone: no values while it is away", name.s);
            break;
        }
    }
    // The new columns are announced by the header lines written again.
    if (f.grown) {
        csv_header_line("NET,Network I/O %s,%s", cfg.run_name, header_columns(false).c_str());
        csv_header_line("NETPACKET,Network Packets %s,%s", cfg.run_name,
                        header_columns(true).c_str());
    }
}

void net_record(const pass_state &) {
    const network_figures &f = net_figs;
    say_changes(f);
    record_figures(f, "NET", "net", false);
    record_figures(f, "NETPACKET", "netpacket", true);
}

void net_header() {
    net_fix_columns();
    reported.clear();
    std::fill(column_away, column_away + net_column_max, 0);
    header_line("NET,Network I/O %s,%s", cfg.run_name, header_columns(false).c_str());
}

// The disk header lines that follow end this line.
void netpacket_header() {
    header_text("NETPACKET,Network Packets %s,%s", cfg.run_name, header_columns(true).c_str());
}

// Shown while an interface has errors, and for two passes after: the count
// lives in show_neterror, which the key sets too.
void neterror_compute(pass_state &) {
    neterror_figures &f = neterror_figs;
    f.interfaces = networks;
    f.unread = networks_unread;
    bool errors = false;
    for (int i = 0; i < networks; i++) {
        const net_stat &n = p->ifnets[i];
        f.row[i] = {if_name(n), n.if_ierrs, n.if_idrop, n.if_ififo,    n.if_iframe,
                    n.if_oerrs, n.if_odrop, n.if_ofifo, n.if_ocarrier, n.if_ocolls};
        if (n.if_ierrs + n.if_oerrs + n.if_ocolls != 0) errors = true;
    }
    if (errors) cfg.show_neterror = 3;
    f.shown = cfg.show_neterror != 0;
    if (cfg.show_neterror > 0) cfg.show_neterror--;
}

void neterror_panel(pass_state &ps) {
    const neterror_figures &f = neterror_figs;
    if (!f.shown) return;
    werase(padneterr);
    section_title(padneterr, "Network Error Counters");
    mvwprintw(padneterr, 1, 0,
              "I/F Name iErrors iDrop iOverrun iFrame oErrors   oDrop oOverrun oCarrier oColls ");
    for (int i = 0; i < f.interfaces; i++) {
        const auto &r = f.row[i];
        mvwprintw(padneterr, i + 2, 0, "%6s %7llu %7llu %7llu %7llu %7llu %7llu %7llu %7llu %7llu",
                  if_text(r.name).s, r.ierrs, r.idrop, r.ififo, r.iframe, r.oerrs, r.odrop, r.ofifo,
                  r.ocarrier, r.ocolls);
    }
    place_panel(padneterr, f.interfaces + 2 + unread_row(padneterr, f.interfaces, f.unread), ps);
}

// A recording names each interface by its column, as the header does
// (without the padding); the screen and a run that only serves have the
// interfaces of this reading. Only one with an earlier reading has rates.
void net_metrics(const pass_state &, metric_sink &out) {
    const network_figures &f = net_figs;
    static const report::family &read = metric_sink::family("NET", "-read-KB/s"),
                                &write = metric_sink::family("NET", "-write-KB/s"),
                                &in = metric_sink::family("NETPACKET", "-read/s"),
                                &sent = metric_sink::family("NETPACKET", "-write/s");
    auto put = [&](const char *raw, const net_figures &n) {
        std::string name = if_text(raw).s;
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        metric_labels labels{{"interface", name}};
        out.add_as(read, labels, "%.1f", n.read);
        out.add_as(write, labels, "%.1f", n.write);
        out.add_as(in, labels, "%.1f", static_cast<double>(n.packin));
        out.add_as(sent, labels, "%.1f", static_cast<double>(n.packout));
    };
    if (!cfg.cursed) {
        for (int k = 0; k < f.columns; k++)
            if (f.column[k]) put(net_column_name(k), *f.column[k]);
        return;
    }
    for (int i = 0; i < f.interfaces; i++)
        if (f.row[i].has) put(f.row[i].name, f.row[i].f);
}
