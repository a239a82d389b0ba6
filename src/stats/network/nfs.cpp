// NFS operations of versions 2 and 3 from /proc/net/rpc/nfs (client) and
// /proc/net/rpc/nfsd (server): the panel and the four recording lines.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/settings.h"
#include "control/snapshot.h"
#include "kernel/counter.h"
#include "kernel/proc_cache.h"
#include "record/record.h"
#include "screen/screen.h"
#include "stats/network/network.h"

const char *nfs_v2_names[18] = {"null", "getattr", "setattr", "root",   "lookup",  "readlink",
                                "read", "wrcache", "write",   "create", "remove",  "rename",
                                "link", "symlink", "mkdir",   "rmdir",  "readdir", "fsstat"};
const char *nfs_v3_names[22] = {"null",   "getattr", "setattr",  "lookup", "access",  "readlink",
                                "read",   "write",   "create",   "mkdir",  "symlink", "mknod",
                                "remove", "rmdir",   "rename",   "link",   "readdir", "readdirplus",
                                "fsstat", "fsinfo",  "pathconf", "commit"};

static const char *skip_word(const char *s) {
    while (*s == ' ')
        s++;
    while (*s && *s != ' ')
        s++;
    return s;
}

// Each value is taken in 64 bits, the growth across a wrap then comes out right.
int nfs_counters(const char *line, long long *values, int capacity) {
    const char *s = skip_word(skip_word(line)); // the label, then the count
    int n = 0;
    while (n < capacity) {
        while (*s == ' ')
            s++;
        if (!*s) break;
        values[n++] = static_cast<long long>(strtoull(s, nullptr, 10));
        s = skip_word(s);
    }
    return n;
}

// The line is found by its label: kernels differ in which lines come before
// it, and one without a version prints no line for it at all.
int nfs_find_line(const char *const *line, int lines, const char *label, long long *values,
                  int capacity) {
    size_t len = strlen(label);
    for (int i = 0; i < lines; i++)
        if (strncmp(line[i], label, len) == 0 && line[i][len] == ' ')
            return nfs_counters(line[i], values, capacity);
    return -1;
}

// One counter set: its file, its line and where it lives in a snapshot.
struct nfs_set {
    int slot;
    const char *label;
    int capacity;
    long long *(*of)(nfs_stat &n);
};
static const nfs_set nfs_sets[4] = {
    {P_NFS, "proc2", 18, [](nfs_stat &n) { return n.v2c; }},
    {P_NFS, "proc3", 22, [](nfs_stat &n) { return n.v3c; }},
    {P_NFSD, "proc2", 18, [](nfs_stat &n) { return n.v2s; }},
    {P_NFSD, "proc3", 22, [](nfs_stat &n) { return n.v3s; }},
};
// The pass of each set's last reading.
static int nfs_read_loop[4] = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};

static void nfs_take(int k) {
    const nfs_set &s = nfs_sets[k];
    const proc_file &f = proc[s.slot];
    long long *now = s.of(p->nfs), *before = s.of(q->nfs);
    int n = nfs_find_line(f.line.data(), f.lines, s.label, now, s.capacity);
    if (n <= 0) {
        // Not in the files this time: the last values stand, nothing moved.
        std::copy(before, before + s.capacity, now);
        return;
    }
    std::copy(before + n, before + s.capacity, now + n);
    if (nfs_read_loop[k] != loop - 1) std::copy(now, now + s.capacity, before);
    nfs_read_loop[k] = loop;
}

void proc_nfs() {
    // A file that cannot be read leaves no lines, rather than the last ones.
    for (int slot : {P_NFS, P_NFSD}) {
        proc[slot].lines = 0;
        proc_read(slot);
    }
    for (int k = 0; k < 4; k++)
        nfs_take(k);
}

void nfs_reset() {
    std::fill(nfs_read_loop, nfs_read_loop + 4, INT_MIN);
}

double nfs_rate(long long now, long long before, double elapsed) {
    if (elapsed <= 0) return 0.0;
    auto then = static_cast<unsigned long long>(before);
    auto growth = static_cast<long long>(
        counter_unwrapped(static_cast<unsigned long long>(now), then) - then);
    return static_cast<double>(static_cast<float>(growth)) / elapsed;
}

// One version's rows: the client and server rates of each operation, and
// their sums, rounded to single precision after every addition.
struct nfs_column {
    const char *const *names;
    int n;
    const long long *client, *client_before, *server, *server_before;
};

static void nfs_rows(int col, const nfs_column &c, double elapsed, float totals[2]) {
    for (int i = 0; i < c.n; i++) {
        double cr = nfs_rate(c.client[i], c.client_before[i], elapsed);
        double sr = nfs_rate(c.server[i], c.server_before[i], elapsed);
        mvwprintw(padnfs, i + 2, col, "%12s %8.1f %8.1f", c.names[i], cr, sr);
        totals[0] = static_cast<float>(totals[0] + cr);
        totals[1] = static_cast<float>(totals[1] + sr);
    }
}

static void nfs_panel(pass_state &ps) {
    const nfs_stat &a = p->nfs, &b = q->nfs;
    float v2_totals[2] = {}, v3_totals[2] = {};
    werase(padnfs);
    section_title(padnfs, "Network Filesystem (NFS) I/O");
    mvwprintw(padnfs, 1, 0, " Version 2     Client    Server");
    mvwprintw(padnfs, 1, 41, "Version 3     Client    Server");
    nfs_rows(1, {nfs_v2_names, 18, a.v2c, b.v2c, a.v2s, b.v2s}, ps.elapsed, v2_totals);
    nfs_rows(41, {nfs_v3_names, 22, a.v3c, b.v3c, a.v3s, b.v3s}, ps.elapsed, v3_totals);
    mvwprintw(padnfs, 21, 1, "%12s %8.1f %8.1f", "V2 Totals", double(v2_totals[0]),
              double(v2_totals[1]));
    mvwprintw(padnfs, 22, 1, "%12s %8.1f %8.1f", "V3 Totals", double(v3_totals[0]),
              double(v3_totals[1]));
    place_panel(padnfs, 24, ps);
}

// A rate as a whole number, kept inside the range of int.
static int whole(double v) {
    if (!(v > INT_MIN)) return v != v ? 0 : INT_MIN;
    return v < INT_MAX ? static_cast<int>(v) : INT_MAX;
}

static void nfs_values(const long long *now, const long long *before, int n, double elapsed) {
    for (int i = 0; i < n; i++) {
        int v = whole(nfs_rate(now[i], before[i], elapsed));
        if (show_rrd)
            fprintf(fp, ":%d", v);
        else
            fprintf(fp, ",%d", v);
    }
    fprintf(fp, "\n");
}

static void nfs_names(const char *const *names, int n) {
    for (int i = 0; i < n; i++)
        fprintf(fp, ",%s", names[i]);
    fprintf(fp, "\n");
}

static void nfs_headers() {
    fprintf(fp, "NFSCLIV2,NFS Client v2");
    nfs_names(nfs_v2_names, 18);
    fprintf(fp, "NFSSVRV2,NFS Server v2");
    nfs_names(nfs_v2_names, 18);
    fprintf(fp, "NFSCLIV3,NFS Client v3");
    nfs_names(nfs_v3_names, 22);
    fprintf(fp, "NFSSVRV3,NFS Server v3");
    nfs_names(nfs_v3_names, 22);
}

static void nfs_record(pass_state &ps) {
    if (ps.nfs_first_time && !show_rrd) {
        nfs_headers();
        q->nfs = p->nfs;
        ps.nfs_first_time = 0;
    }
    const nfs_stat &a = p->nfs, &b = q->nfs;
    const char *t = timestamp(loop, timer);
    const struct {
        const char *rrd, *tag;
        const long long *now, *before;
        int n;
    } lines[] = {{"nfscliv2", "NFSCLIV2", a.v2c, b.v2c, 18},
                 {"nfsvriv2", "NFSSVRV2", a.v2s, b.v2s, 18},
                 {"nfscliv3", "NFSCLIV3", a.v3c, b.v3c, 22},
                 {"nfsvriv3", "NFSSVRV3", a.v3s, b.v3s, 22}};
    for (const auto &l : lines) {
        if (show_rrd)
            fprintf(fp, "rrdtool update %s.rrd %s", l.rrd, t);
        else
            fprintf(fp, "%s,%s", l.tag, t);
        nfs_values(l.now, l.before, l.n, ps.elapsed);
    }
}

void nfs_section(pass_state &ps) {
    proc_nfs();
    if (cursed)
        nfs_panel(ps);
    else
        nfs_record(ps);
}
