// The network panel, the error panel and the NET and NETPACKET lines.
#include <cstdio>
#include <set>
#include <string>

#include "control/settings.h"
#include "control/snapshot.h"
#include "kernel/names.h"
#include "record/record.h"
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

// The figures of recorded column k: nothing moved for an interface that is
// not in this reading.
static const net_figures &column_figures(int k) {
    static const net_figures none = {};
    int i = net_column[k];
    return i >= 0 && i < networks ? figures[i] : none;
}

static void record_value(double v) {
    if (show_rrd)
        fprintf(fp, ":%.1f", v);
    else
        fprintf(fp, "%.1f,", v);
}

// Interfaces that came after the header have no column; each is named once
// in the recording, so that a reader knows its traffic is not in it. The
// names kept are bounded: a machine that makes and drops containers all day
// would otherwise grow the list without end.
static std::set<std::string> reported;

static void report_new_interfaces(const char *t) {
    for (int i = 0; i < networks; i++) {
        bool column = false;
        for (int k = 0; k < net_columns && !column; k++)
            column = net_column[k] == i;
        const char *raw = if_name(p->ifnets[i]);
        if (column || reported.size() >= 1024 || !reported.insert(raw).second) continue;
        if_text name(raw);
        if (show_rrd)
            fprintf(fp, "# interface %s appeared after the header line: not recorded\n", name.s);
        else
            fprintf(fp, "ERROR,%s, interface %s appeared after the header line: not recorded\n", t,
                    name.s);
    }
}

static void net_record() {
    const char *t = timestamp(loop, timer);
    report_new_interfaces(t);
    if (show_rrd)
        fprintf(fp, "rrdtool update net.rrd %s", t);
    else
        fprintf(fp, "NET,%s,", t);
    for (int k = 0; k < net_columns; k++)
        record_value(column_figures(k).read);
    for (int k = 0; k < net_columns; k++)
        record_value(column_figures(k).write);
    fprintf(fp, "\n");
    if (show_rrd)
        fprintf(fp, "rrdtool update netpacket.rrd %s", t);
    else
        fprintf(fp, "NETPACKET,%s,", t);
    for (int k = 0; k < net_columns; k++)
        record_value(column_figures(k).packin);
    for (int k = 0; k < net_columns; k++)
        record_value(column_figures(k).packout);
    fprintf(fp, "\n");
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
        net_record();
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

void net_header() {
    net_fix_columns();
    reported.clear();
    fprintf(fp, "NET,Network I/O %s,", run_name);
    for (int k = 0; k < net_columns; k++)
        fprintf(fp, "%-2s-read-KB/s,", if_text(net_column_name(k)).s);
    for (int k = 0; k < net_columns; k++)
        fprintf(fp, "%-2s-write-KB/s,", if_text(net_column_name(k)).s);
    fprintf(fp, "\n");
}

// The disk header lines that follow end this line.
void netpacket_header() {
    fprintf(fp, "NETPACKET,Network Packets %s,", run_name);
    for (int k = 0; k < net_columns; k++)
        fprintf(fp, "%-2s-read/s,", if_text(net_column_name(k)).s);
    for (int k = 0; k < net_columns; k++)
        fprintf(fp, "%-2s-write/s,", if_text(net_column_name(k)).s);
}
