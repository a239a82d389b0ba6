// NFS operations of versions 2 and 3 from /proc/net/rpc/nfs (client) and
// /proc/net/rpc/nfsd (server): the panel and the four recording lines.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/counter.h"
#include "kernel/proc_cache.h"
#include "metrics/sink.h"
#include "record/line.h"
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
    while (*s == ' ') s++;
    while (*s && *s != ' ') s++;
    return s;
}

// Each value is taken in 64 bits, the growth across a wrap then comes out right.
int nfs_counters(const char *line, long long *values, int capacity) {
    const char *s = skip_word(skip_word(line)); // the label, then the count
    int n = 0;
    while (n < capacity) {
        while (*s == ' ') s++;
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
static void nfs_take(int k, reading_mark &mark) {
    const nfs_set &s = nfs_sets[k];
    const proc_file &f = proc[s.slot];
    long long *now = s.of(p->nfs), *before = s.of(q->nfs);
    int n = nfs_find_line(f.line.data(), f.lines, s.label, now, s.capacity);
    if (n <= 0) {
        // Not in the files this time: the last values stand, nothing moved.
        std::copy(before, before + s.capacity, now);
        mark.failed();
        return;
    }
    std::copy(before + n, before + s.capacity, now + n);
    mark.note(loop);
    if (mark.baseline) std::copy(now, now + s.capacity, before);
}

void proc_nfs(reading_mark (&marks)[4]) {
    // A file that cannot be read leaves no lines, rather than the last ones.
    for (int slot : {P_NFS, P_NFSD}) {
        proc[slot].lines = 0;
        proc_read(slot);
    }
    for (int k = 0; k < 4; k++) nfs_take(k, marks[k]);
}

// The header lines come before the first data lines, not with the others.
static first_use nfs_headers;

void nfs_reset() { nfs_headers.reset(); }

double nfs_rate(long long now, long long before, double elapsed) {
    if (elapsed <= 0) return 0.0;
    auto then = static_cast<unsigned long long>(before);
    auto growth = static_cast<long long>(
        counter_unwrapped(static_cast<unsigned long long>(now), then) - then);
    return static_cast<double>(static_cast<float>(growth)) / elapsed;
}

nfs_figures nfs_figs;

void nfs_read(pass_state &ps) { proc_nfs(ps.nfs_read); }

// The rates of one counter set, and their sum, rounded to single precision
// after every addition.
static float nfs_rates(const long long *now, const long long *before, int n, double elapsed,
                       double *rates) {
    float total = 0.0f;
    for (int i = 0; i < n; i++) {
        rates[i] = nfs_rate(now[i], before[i], elapsed);
        total = static_cast<float>(total + rates[i]);
    }
    return total;
}

// A baseline's previous values were made equal to its own (proc_nfs): its
// rates are 0, as the recorded lines have always shown them.
void nfs_compute(pass_state &ps) {
    const nfs_stat &a = p->nfs, &b = q->nfs;
    nfs_figures &f = nfs_figs;
    f.v2_totals[0] = nfs_rates(a.v2c, b.v2c, 18, ps.elapsed, f.v2c);
    f.v2_totals[1] = nfs_rates(a.v2s, b.v2s, 18, ps.elapsed, f.v2s);
    f.v3_totals[0] = nfs_rates(a.v3c, b.v3c, 22, ps.elapsed, f.v3c);
    f.v3_totals[1] = nfs_rates(a.v3s, b.v3s, 22, ps.elapsed, f.v3s);
}

static void nfs_rows(int col, const char *const *names, int n, const double *client,
                     const double *server) {
    for (int i = 0; i < n; i++)
        mvwprintw(padnfs, i + 2, col, "%12s %8.1f %8.1f", names[i], client[i], server[i]);
}

void nfs_panel(pass_state &ps) {
    const nfs_figures &f = nfs_figs;
    werase(padnfs);
    section_title(padnfs, "Network Filesystem (NFS) I/O");
    mvwprintw(padnfs, 1, 0, " Version 2     Client    Server");
    mvwprintw(padnfs, 1, 41, "Version 3     Client    Server");
    nfs_rows(1, nfs_v2_names, 18, f.v2c, f.v2s);
    nfs_rows(41, nfs_v3_names, 22, f.v3c, f.v3s);
    mvwprintw(padnfs, 21, 1, "%12s %8.1f %8.1f", "V2 Totals", double(f.v2_totals[0]),
              double(f.v2_totals[1]));
    mvwprintw(padnfs, 22, 1, "%12s %8.1f %8.1f", "V3 Totals", double(f.v3_totals[0]),
              double(f.v3_totals[1]));
    place_panel(padnfs, 24, ps);
}

// A rate as a whole number, kept inside the range of int.
static int whole(double v) {
    if (!(v > INT_MIN)) return v != v ? 0 : INT_MIN;
    return v < INT_MAX ? static_cast<int>(v) : INT_MAX;
}

static std::string names_of(const char *const *names, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += std::string(",") + names[i];
    return out;
}

// Only the comma-separated form has them.
static void nfs_header_lines() {
    std::string v2 = names_of(nfs_v2_names, 18), v3 = names_of(nfs_v3_names, 22);
    csv_header_line("NFSCLIV2,NFS Client v2%s", v2.c_str());
    csv_header_line("NFSSVRV2,NFS Server v2%s", v2.c_str());
    csv_header_line("NFSCLIV3,NFS Client v3%s", v3.c_str());
    csv_header_line("NFSSVRV3,NFS Server v3%s", v3.c_str());
}

void nfs_record(const pass_state &) {
    if (nfs_headers.due()) nfs_header_lines();
    const nfs_figures &f = nfs_figs;
    const struct {
        const char *tag, *rrd;
        const double *rates;
        int n;
    } lines[] = {{"NFSCLIV2", "nfscliv2", f.v2c, 18},
                 {"NFSSVRV2", "nfsvriv2", f.v2s, 18},
                 {"NFSCLIV3", "nfscliv3", f.v3c, 22},
                 {"NFSSVRV3", "nfsvriv3", f.v3s, 22}};
    for (const auto &l : lines) {
        record_line line(l.tag, l.rrd);
        for (int i = 0; i < l.n; i++) line.add("%d", whole(l.rates[i]));
    }
}

// Only the counter sets read in this pass with a reading before them have
// rates: the recording's zeros for the others are no figures.
void nfs_metrics(const pass_state &ps, metric_sink &out) {
    const nfs_figures &f = nfs_figs;
    const struct {
        int mark; // the set's place in ps.nfs_read
        const char *side, *version;
        const double *rates;
        const char *const *names;
        int n;
    } sets[] = {{0, "client", "2", f.v2c, nfs_v2_names, 18},
                {2, "server", "2", f.v2s, nfs_v2_names, 18},
                {1, "client", "3", f.v3c, nfs_v3_names, 22},
                {3, "server", "3", f.v3s, nfs_v3_names, 22}};
    static const report::family &calls = metric_sink::family("zolt_nfs_calls_per_second");
    for (const auto &s : sets) {
        const reading_mark &m = ps.nfs_read[s.mark];
        if (m.last != loop || m.baseline || ps.elapsed <= 0) continue;
        for (int i = 0; i < s.n; i++)
            out.add(calls, {{"side", s.side}, {"version", s.version}, {"operation", s.names[i]}},
                    whole(s.rates[i]));
    }
}
