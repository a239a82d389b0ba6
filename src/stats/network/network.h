// Network interfaces from /proc/net/dev and NFS operations from the two rpc
// files: their collectors, sections and recording lines.
#pragma once
#include <vector>

#include "core/pass.h"

class metric_sink;

// One interface, the kernel's cumulative counters since boot, each in 64 bits
// on every build (see kernel/counter.h).
struct net_stat {
    unsigned long if_name[17]; // a character buffer: the interface name
    unsigned long long if_ibytes;
    unsigned long long if_obytes;
    unsigned long long if_ipackets;
    unsigned long long if_opackets;
    unsigned long long if_ierrs;
    unsigned long long if_oerrs;
    unsigned long long if_idrop;
    unsigned long long if_ififo;
    unsigned long long if_iframe;
    unsigned long long if_odrop;
    unsigned long long if_ofifo;
    unsigned long long if_ocarrier;
    unsigned long long if_ocolls;
};

inline char *if_name(net_stat &n) { return reinterpret_cast<char *>(n.if_name); }
inline const char *if_name(const net_stat &n) { return reinterpret_cast<const char *>(n.if_name); }

// NFS calls per operation, cumulative: made as a client, served as a server.
struct nfs_stat {
    long long v2c[18];
    long long v3c[22];
    long long v2s[18];
    long long v3s[22];
};

extern const char *nfs_v2_names[18];
extern const char *nfs_v3_names[22];

// Interface records filled by the last reading (0 ... 32).
extern int networks;
// Interface lines of the last reading beyond the 32 that are read.
extern int networks_unread;
// For record i of p: the position of the same interface in the last good
// reading before this one, or -1 when that one did not have it. Those are
// the records of q when the previous pass read the file (see net_read).
extern int net_prev[32];

// The figures of one interface over one interval.
struct net_figures {
    double read, write;    // KB/s
    float packin, packout; // packets/s
    float insize, outsize; // bytes per packet
};

// Growth of a counter per second, across a wrap at 2^32; 0 when it went
// backwards otherwise (a reset) or no time passed.
float net_rate(unsigned long long now, unsigned long long before, double elapsed);
// The figures of `now` against `before`; all zero without a `before`.
net_figures net_figures_of(const net_stat &now, const net_stat *before, double elapsed);

// Collapses one interface line in place and scans it into `rec`; returns the
// number of values scanned (16 for a whole line).
int net_dev_line(char *line, net_stat *rec);
// The text of /proc/net/dev into up to 32 records; returns how many were
// filled and sets *unread to the interface lines left over.
int net_dev_parse(const char *text, net_stat *table, int *unread);

// Reads /proc/net/dev into p->ifnets, sets `networks` and matches each
// interface with the last reading by name (net_prev, net_column).
void proc_net();
// proc_net; false when the file could not be read (no interfaces then).
bool proc_net_good();
// The interfaces of the recorded columns: those of the NET header written at
// start, then each one first seen later; for each the position of its record
// in p (-1: not in this reading), set by each reading.
constexpr int net_column_max = 256;
extern int net_columns;
extern int net_start_columns; // the columns of the header written at start
extern int net_column[net_column_max];
// Makes the interfaces of the last reading the recorded columns. Until then
// (no recording) there are no columns to follow.
void net_fix_columns();
extern bool net_columns_fixed;
// Adds the interface of p's record i as the last column; -1 when full.
int net_add_column(int i);
const char *net_column_name(int k);
// Forgets what earlier readings left (tests run several starts in one process).
void net_reset();

// A change of the recorded columns in this pass, said in the recording.
struct net_column_change {
    enum { added, left_out, gone } what; // left_out: no column was free
    const char *name;                    // the interface, as the kernel names it
    int column;                          // added, gone: its column
};

// This pass's figures of the network section: what its writers show.
struct network_figures {
    int interfaces; // records of p read this pass
    int unread;     // interface lines beyond those
    struct row {
        const char *name;
        net_figures f; // zero without a previous reading of the interface
        bool has;      // there is one: f holds rates
        double read_peak, write_peak;
    } row[32];
    // Per recorded column: its interface's figures, or null while it is away
    // or has no reading in the previous pass.
    int columns, start_columns;
    const net_figures *column[net_column_max];
    std::vector<net_column_change> changes; // in the order they are said
    bool grown;                             // a column was added
};
extern network_figures net_figs;

// The error counters of the interfaces, as the kernel keeps them.
struct neterror_figures {
    bool shown; // while an interface has errors, and for the passes still counted
    int interfaces, unread;
    struct row {
        const char *name;
        unsigned long long ierrs, idrop, ififo, iframe, oerrs, odrop, ofifo, ocarrier, ocolls;
    } row[32];
};
extern neterror_figures neterror_figs;

// The counters after a line's label and operation count, up to `capacity`
// of them; returns how many were stored.
int nfs_counters(const char *line, long long *values, int capacity);
// Fills `values` from the line whose label is `label` ("proc2", "proc3");
// returns -1, leaving `values` alone, when the file has no such line.
int nfs_find_line(const char *const *line, int lines, const char *label, long long *values,
                  int capacity);
// Reads both rpc files through the cache into p->nfs; marks: the readings of
// the four counter sets (client v2, v3, server v2, v3). A set the files do
// not hold this time keeps its last values; one read afresh after a gap is a
// baseline, its previous values made equal to these so that no rate is made.
void proc_nfs(reading_mark (&marks)[4]);
// Forgets that the NFS headers were written (tests run several starts).
void nfs_reset();
// Calls per second of one counter, across a wrap at 2^32; negative when the
// counter went down otherwise (a reset).
double nfs_rate(long long now, long long before, double elapsed);

// Calls per second of each NFS operation, made as a client and served.
struct nfs_figures {
    double v2c[18], v2s[18], v3c[22], v3s[22];
    // Client and server sums of each version, rounded to single precision
    // after every addition.
    float v2_totals[2], v3_totals[2];
};
extern nfs_figures nfs_figs;

namespace report {
struct recording;
}
// The network figures of one recorded snapshot.
const char *net_replay(const report::recording &rec, int slot, pass_state &ps);
const char *nfs_replay(const report::recording &rec, int slot, pass_state &ps);

// The sections: NFS, network, network errors (a panel only).
void nfs_read(pass_state &ps);
void nfs_compute(pass_state &ps);
void nfs_panel(pass_state &ps);
void nfs_record(const pass_state &ps);
void nfs_metrics(const pass_state &ps, metric_sink &out);
void net_read(pass_state &ps);
void net_compute(pass_state &ps);
void net_panel(pass_state &ps);
void net_record(const pass_state &ps);
void net_metrics(const pass_state &ps, metric_sink &out);
void neterror_compute(pass_state &ps);
void neterror_panel(pass_state &ps);
// Fixed header lines of the recording file. NET fixes the recorded columns:
// the interfaces of the start-up reading.
void net_header();
void netpacket_header(); // has no line end of its own
