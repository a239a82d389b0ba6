// The network panel, the error panel and the NET and NETPACKET lines.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "control/settings.h"
#include "control/snapshot.h"
#include "kernel/names.h"
#include "record/record.h"
#include "record/rrd_names.h"
#include "screen/screen.h"
#include "stats/network/network.h"

// An interface name as a field of a line or on the screen.
using if_text = clean_name<sizeof(net_stat::if_name)>;

// The figures of this pass, one per record of p.
static net_figures figures[32];

static void net_compute(double elapsed) {
    for (int i = 0; i < networks; i++) {
        const net_stat *before = net_prev[i] >= 0 ? &q->ifnets[net_prev[i]] : nullptr;
        net_figures &f = figures[i];
        f = net_figures_of(p->ifnets[i], before, elapsed);
        if (f.read > net_read_peak[i]) net_read_peak[i] = f.read;
        if (f.write > net_write_peak[i]) net_write_peak[i] = f.write;
    }
}

// Below the interface rows: how many interfaces the reading left out.
static int unread_row(WINDOW *pad) {
    if (networks_unread <= 0) return 0;
    mvwprintw(pad, networks + 2, 0, "%d more interfaces not shown: only the first 32 are read",
              networks_unread);
    return 1;
}

static void net_panel(pass_state &ps) {
    for (int i = 0; i < networks; i++) {
        const net_figures &f = figures[i];
        mvwprintw(
            padnet, i + 2, 0, "%6s %7.1f %7.1f    %6.1f   %6.1f  %6.1f %6.1f    %7.1f %7.1f   ",
            if_text(if_name(p->ifnets[i])).s, f.read, f.write, double(f.packin), double(f.packout),
            double(f.insize), double(f.outsize), net_read_peak[i], net_write_peak[i]);
    }
    place_panel(padnet, networks + 2 + unread_row(padnet), ps);
}

// Recorded column k has a figure when its interface is in this reading and
// was in the previous one.
static const net_figures *column_figures(int k, double elapsed) {
    int i = net_column[k];
    if (i < 0 || i >= networks || net_prev[i] < 0 || elapsed <= 0) return nullptr;
    return &figures[i];
}

// One recorded figure: KB/s (NET) or packets/s (NETPACKET), in or out.
static void record_value(const net_figures *f, bool packets, bool out) {
    if (!f) {
        fputs(show_rrd ? ":U" : ",", fp);
        return;
    }
    double v = packets ? static_cast<double>(out ? f->packout : f->packin)
               : out   ? f->write
                       : f->read;
    if (show_rrd)
        fprintf(fp, ":%.1f", v);
    else
        fprintf(fp, "%.1f,", v);
}

static void note(const char *raw, const char *what) {
    if_text name(raw);
    if (show_rrd)
        fprintf(fp, "# interface %s %s\n", name.s, what);
    else
        fprintf(fp, "ERROR,%s, interface %s %s\n", timestamp(loop, timer), name.s, what);
}

// Interfaces that came after the header get new last columns, announced by
// the header lines written again; only when the columns are full is one left
// out, named once. The names kept are bounded: a machine that makes and
// drops containers all day would otherwise grow the list without end.
static std::set<std::string> reported;
static char column_away[net_column_max];

static bool in_columns(int i) {
    for (int k = 0; k < net_columns; k++)
        if (net_column[k] == i) return true;
    return false;
}

// rrdtool keeps a fixed set of data sources per file: the column's two are
// added to each file before its first value.
static void rrd_add_sources(int k) {
    char r[32], w[32];
    rrd_ds_name(r, sizeof(r), net_column_name(k), k + 1, "r");
    rrd_ds_name(w, sizeof(w), net_column_name(k), k + 1, "w");
    for (const char *file : {"net", "netpacket"})
        fprintf(fp, "rrdtool tune %s.rrd DS:%s:GAUGE:%d:U:U DS:%s:GAUGE:%d:U:U\n", file, r,
                rrd_heartbeat(), w, rrd_heartbeat());
}

static void net_headers_written_again();

static void add_new_interfaces() {
    bool grown = false;
    for (int i = 0; i < networks; i++) {
        if (in_columns(i)) continue;
        const char *name = if_name(p->ifnets[i]);
        int k = net_add_column(i);
        if (k >= 0) {
            column_away[k] = 0;
            note(name, "appeared after the header line: recorded in new last columns");
            if (show_rrd) rrd_add_sources(k);
            grown = true;
        } else if (reported.size() < 1024 && reported.insert(name).second) {
            note(name, "appeared after the header line: not recorded");
        }
    }
    for (int k = 0; k < net_columns; k++) {
        bool away = net_column[k] < 0;
        if (away && !column_away[k])
            note(net_column_name(k), "has gone: no values while it is away");
        column_away[k] = away;
    }
    if (grown && !show_rrd) net_headers_written_again();
}

// The columns of the header written at start hold all receive figures and
// then all transmit figures; each column added later holds its two after them.
static void record_pair(bool packets, double elapsed) {
    for (int k = 0; k < net_start_columns; k++)
        record_value(column_figures(k, elapsed), packets, false);
    for (int k = 0; k < net_start_columns; k++)
        record_value(column_figures(k, elapsed), packets, true);
    for (int k = net_start_columns; k < net_columns; k++) {
        record_value(column_figures(k, elapsed), packets, false);
        record_value(column_figures(k, elapsed), packets, true);
    }
    fprintf(fp, "\n");
}

static void net_record(double elapsed) {
    add_new_interfaces();
    const char *t = timestamp(loop, timer);
    if (show_rrd)
        fprintf(fp, "rrdtool update net.rrd %s", t);
    else
        fprintf(fp, "NET,%s,", t);
    record_pair(false, elapsed);
    if (show_rrd)
        fprintf(fp, "rrdtool update netpacket.rrd %s", t);
    else
        fprintf(fp, "NETPACKET,%s,", t);
    record_pair(true, elapsed);
}

void net_section(pass_state &ps) {
    if (cursed) {
        // Cleared first: a shorter name or fewer interfaces leave no old text.
        werase(padnet);
        section_title(padnet, "Network I/O");
        mvwprintw(padnet, 1, 0,
                  "I/F Name Recv=KB/s Trans=KB/s packin packout insize outsize Peak->Recv Trans");
    }
    proc_net();
    net_compute(ps.elapsed);
    if (cursed)
        net_panel(ps);
    else
        net_record(ps.elapsed);
}

static bool any_errors() {
    for (int i = 0; i < networks; i++) {
        const net_stat &n = p->ifnets[i];
        if (n.if_ierrs + n.if_oerrs + n.if_ocolls != 0) return true;
    }
    return false;
}

static void neterror_panel(pass_state &ps) {
    werase(padneterr);
    section_title(padneterr, "Network Error Counters");
    mvwprintw(padneterr, 1, 0,
              "I/F Name iErrors iDrop iOverrun iFrame oErrors   oDrop oOverrun oCarrier oColls ");
    for (int i = 0; i < networks; i++) {
        const net_stat &n = p->ifnets[i];
        mvwprintw(padneterr, i + 2, 0, "%6s %7llu %7llu %7llu %7llu %7llu %7llu %7llu %7llu %7llu",
                  if_text(if_name(n)).s, n.if_ierrs, n.if_idrop, n.if_ififo, n.if_iframe,
                  n.if_oerrs, n.if_odrop, n.if_ofifo, n.if_ocarrier, n.if_ocolls);
    }
    place_panel(padneterr, networks + 2 + unread_row(padneterr), ps);
}

// Shown while an interface has errors, and for the passes still counted.
void neterror_section(pass_state &ps) {
    if (any_errors()) show_neterror = 3;
    if (show_neterror == 0) return;
    if (cursed) neterror_panel(ps);
    if (show_neterror > 0) show_neterror--;
}

static void header_name(int k, bool packets, bool out) {
    if_text name(net_column_name(k));
    if (packets)
        fprintf(fp, out ? "%-2s-write/s," : "%-2s-read/s,", name.s);
    else
        fprintf(fp, out ? "%-2s-write-KB/s," : "%-2s-read-KB/s,", name.s);
}

// In the order of the data lines (record_pair).
static void header_columns(bool packets) {
    for (int k = 0; k < net_start_columns; k++)
        header_name(k, packets, false);
    for (int k = 0; k < net_start_columns; k++)
        header_name(k, packets, true);
    for (int k = net_start_columns; k < net_columns; k++) {
        header_name(k, packets, false);
        header_name(k, packets, true);
    }
}

static void net_header_line() {
    fprintf(fp, "NET,Network I/O %s,", run_name);
    header_columns(false);
    fprintf(fp, "\n");
}

static void netpacket_header_line() {
    fprintf(fp, "NETPACKET,Network Packets %s,", run_name);
    header_columns(true);
}

static void net_headers_written_again() {
    net_header_line();
    netpacket_header_line();
    fprintf(fp, "\n");
}

void net_header() {
    net_fix_columns();
    reported.clear();
    std::fill(column_away, column_away + net_column_max, 0);
    net_header_line();
}

// The disk header lines that follow end this line.
void netpacket_header() {
    netpacket_header_line();
}
