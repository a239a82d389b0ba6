#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/counter.h"
#include "kernel/names.h"
#include "metrics/sink.h"
#include "record/line.h"
#include "screen/screen.h"
#include "stats/processes/processes.h"

// The panel has not been drawn yet.
static int first_time = 1;
// How many processes a reading of the table holds, and whether it read their
// io counters: this pass's, and the one the previous snapshot holds.
struct table_reading {
    int n = 0;
    bool io = false;
};
static table_reading now_read, last_read;

top_figures top_figs;

void top_reset() {
    first_time = 1;
    now_read = last_read = table_reading{};
    top_figs = top_figures{};
}

// --- the index of the previous table by process id ---
// Open addressing over a power-of-two table of record numbers + 1 (0 = free).
// Only the first record of a pid is entered, so a look-up gives the record a
// search from the start of the table would find.
static std::vector<int> pid_slots;
static unsigned pid_bits;

static size_t pid_hash(int pid) {
    return (static_cast<unsigned>(pid) * 2654435761u) >> (32 - pid_bits);
}

static void index_build(const procsinfo *recs, int n) {
    unsigned bits = 4;
    while ((size_t{1} << bits) < static_cast<size_t>(n) * 2) bits++;
    if (pid_slots.size() < (size_t{1} << bits))
        pid_slots.assign(size_t{1} << bits, 0); // grows only
    else
        std::fill(pid_slots.begin(), pid_slots.end(), 0);
    for (pid_bits = 4; (size_t{1} << pid_bits) < pid_slots.size();) pid_bits++;
    size_t mask = pid_slots.size() - 1;
    for (int i = 0; i < n; i++) {
        size_t s = pid_hash(recs[i].pi_pid);
        while (pid_slots[s] && recs[pid_slots[s] - 1].pi_pid != recs[i].pi_pid) s = (s + 1) & mask;
        if (!pid_slots[s]) pid_slots[s] = i + 1;
    }
}

static int index_find(const procsinfo *recs, int pid) {
    size_t mask = pid_slots.size() - 1;
    for (size_t s = pid_hash(pid); pid_slots[s]; s = (s + 1) & mask)
        if (recs[pid_slots[s] - 1].pi_pid == pid) return pid_slots[s] - 1;
    return -1;
}

// --- ranking ---
// The sign, not the difference: a difference of ticks may overflow an int,
// and a sort needs a consistent order.
int cpu_compare(const void *a, const void *b) {
    int x = static_cast<const topper *>(a)->time, y = static_cast<const topper *>(b)->time;
    return (y > x) - (y < x);
}

int size_compare(const void *a, const void *b) {
    double x = static_cast<const topper *>(a)->size, y = static_cast<const topper *>(b)->size;
    return (y > x) - (y < x);
}

int cmdcheck(const char *cmd) {
    for (int i = 0; i < cfg.cmdfound && i < 64; i++) {
        const char *s = cfg.cmdlist[i];
        if (s && *s && strncmp(cmd, s, strlen(s)) == 0) return 1;
    }
    return 0;
}

// Clock ticks of one process over the interval, across a wrap at 2^32 of a
// 32-bit kernel's counter.
static unsigned long long tick_growth(unsigned long long now, unsigned long long then) {
    return counter_unwrapped(now, then) - then;
}

// Storage bytes per second; a process whose io file could not be read in
// either snapshot counts as none.
static double io_rate(const procsinfo &n, const procsinfo &o, double elapsed) {
    if (!n.io_ok || !o.io_ok || elapsed <= 0) return 0.0;
    unsigned long long now = n.io_read_bytes + n.io_write_bytes;
    unsigned long long before = o.io_read_bytes + o.io_write_bytes;
    return now < before ? 0.0 : static_cast<double>(now - before) / elapsed;
}

static int per_second(unsigned long long now, unsigned long long before, double elapsed) {
    now = counter_unwrapped(now, before);
    if (now < before) return 0;
    double r = static_cast<double>(now - before) / elapsed;
    return r >= INT_MAX ? INT_MAX : static_cast<int>(r);
}

// The rates of a ranked process; an interval of no time has no rate.
static void rates(topper &e, double elapsed) {
    if (elapsed <= 0) {
        e.cpu = e.usr = e.sys = 0;
        e.minflt = e.majflt = 0;
        return;
    }
    const procsinfo &n = p->procs[e.index], &o = q->procs[e.other];
    e.cpu = e.time / elapsed;
    e.usr = static_cast<double>(tick_growth(n.pi_utime, o.pi_utime)) / elapsed;
    e.sys = static_cast<double>(tick_growth(n.pi_stime, o.pi_stime)) / elapsed;
    e.minflt = per_second(n.pi_minflt, o.pi_minflt, elapsed);
    e.majflt = per_second(n.pi_majflt, o.pi_majflt, elapsed);
}

int top_match(int n, int q_n, double elapsed, bool io) {
    q_n = std::clamp(q_n, 0, q->nprocs);
    index_build(q->procs, q_n);
    int k = 0;
    for (int i = 0; i < n && k < cfg.topper_size; i++) {
        const procsinfo &pn = p->procs[i];
        int j = index_find(q->procs, pn.pi_pid);
        if (j < 0) continue;
        const procsinfo &po = q->procs[j];
        // A reused pid is another process: new, like one seen the first time.
        if (po.pi_start_time != pn.pi_start_time) continue;
        topper &e = topper_table[k++];
        e.index = i;
        e.other = j;
        e.time = static_cast<int>(tick_growth(pn.pi_utime, po.pi_utime) +
                                  tick_growth(pn.pi_stime, po.pi_stime));
        e.size = static_cast<double>(pn.statm_resident);
        e.io = io ? io_rate(pn, po, elapsed) : 0.0;
        rates(e, elapsed);
    }
    return k;
}

// std::sort rather than qsort: the C library's qsort may allocate a buffer
// for every sort, and a pass allocates nothing.
void top_sort(int k) {
    if (k < 2) return;
    int (*compare)(const void *, const void *) =
        cfg.show_topmode == top_size ? size_compare : cpu_compare;
    std::sort(topper_table, topper_table + k,
              [compare](const topper &a, const topper &b) { return compare(&a, &b) < 0; });
}

// The busy filter: with show_all off, modes 3 and 5 list only busy processes.
static bool below_threshold(const topper &e) {
    if (cfg.show_all != 0) return false;
    if (cfg.show_topmode == top_perf) return e.cpu < cfg.ignore_procdisk_threshold;
    if (cfg.show_topmode == top_io) return e.io < cfg.ignore_io_threshold;
    return false;
}

// --- which ranked processes are recorded ---
// Modes 3, 4 and 5 record; the busy filter ends the list as on the screen.
static int recorded_end(int k) {
    if (cfg.show_topmode < top_perf || cfg.show_topmode > top_io) return 0;
    for (int i = 0; i < k; i++)
        if (below_threshold(topper_table[i]) && cfg.cmdfound == 0) return i;
    return k;
}

// The command filter picks, or else the threshold (a process at exactly the
// threshold is not written).
static bool recorded(const topper &e) {
    const procsinfo &pi = p->procs[e.index];
    return cfg.cmdfound != 0 ? cmdcheck(pi.pi_comm) != 0 : e.cpu > cfg.ignore_procdisk_threshold;
}

// --- the section's steps ---
// The command lines the argument view asked for are taken here, with the
// process table, so that the key that asks does no reading of its own.
void top_section_read(pass_state &ps) {
    if (args_requested() && cfg.show_args) args_load();
    last_read = now_read;
    now_read = {top_read(), cfg.show_topmode == top_io};
    ps.procs_read.note(loop);
}

// Each process's first recorded line brings its command line, read now: a
// writer reads no file. The texts of earlier passes are written over, so
// that a pass allocates nothing once they have room.
static void args_due() {
    std::vector<top_args_line> &due = top_figs.args;
    top_figs.args_n = 0;
    if (cfg.cursed || !cfg.show_args) return;
    for (int i = 0, end = recorded_end(top_figs.ranked); i < end; i++) {
        const topper &e = topper_table[i];
        if (!recorded(e)) continue;
        if (due.size() <= static_cast<size_t>(top_figs.args_n)) due.emplace_back();
        top_args_line &a = due[static_cast<size_t>(top_figs.args_n)];
        if (!args_fetch(p->procs[e.index].pi_pid, a.text)) continue;
        a.entry = i;
        top_figs.args_n++;
    }
}

void top_rank(int n, int q_n, double elapsed, bool io) {
    int k = top_match(n, q_n, elapsed, io);
    top_sort(k);
    top_figs.procs = n;
    top_figs.ranked = k;
    top_figs.lib_known = true;
    // The first drawing waits; in a recording there is none.
    top_figs.baseline =
        (cfg.cursed && first_time) || q_n == 0 || (cfg.show_topmode == top_io && !io);
    if (cfg.cursed) first_time = 0;
    args_due();
}

void top_compute(pass_state &ps) {
    // The previous snapshot holds a reading of this section only when the
    // section ran in the pass before: otherwise this reading is a baseline.
    int q_n = ps.procs_read.baseline ? 0 : last_read.n;
    top_rank(now_read.n, q_n, ps.elapsed, cfg.show_topmode == top_io && last_read.io);
}

// A process name as a field of a line or on the screen.
using comm_text = clean_name<sizeof(procsinfo::pi_comm)>;

// --- the panel ---
static void basic_row(int row, const topper &e) {
    const procsinfo &pi = p->procs[e.index];
    char group[16] = "none";
    if (pi.pi_pgrp != pi.pi_pid) snprintf(group, sizeof(group), "%d", pi.pi_pgrp);
    mvwprintw(padtop, row, 1, "%7d %7d %6s %4d %4d %9s 0x%08x %1s %-32s", pi.pi_pid, pi.pi_ppid,
              group, static_cast<int>(pi.pi_nice), static_cast<int>(pi.pi_pri),
              e.time ? "Running " : get_state(pi.pi_state), static_cast<unsigned>(pi.pi_flags),
              pi.pi_tty_nr ? "F" : " ", comm_text(pi.pi_comm).s);
}

static int basic_rows(const pass_state &ps, int k) {
    mvwprintw(padtop, 1, 1, "  PID      PPID  Pgrp Nice Prior Status    proc-Flag Command");
    int r = 2;
    for (int i = 0; i < k; i++, r++) {
        const topper &e = topper_table[i];
        if (cfg.show_all == 0 && cfg.cmdfound == 0 && e.cpu < cfg.ignore_procdisk_threshold) break;
        if (r + ps.x > LINES + 2) break;
        basic_row(r, e);
    }
    return r - 2 + 3;
}

static void perf_headings() {
    if (cfg.show_args == 1) {
        mvwprintw(padtop, 1, 0,
                  "  PID    %%CPU ResSize    Command                                            ");
        mvwprintw(padtop, 2, 1,
                  "         Used      KB                                                        ");
    } else if (COLS >= 120) {
        mvwprintw(padtop, 1, 0,
                  "  PID       %%CPU    Size     Res    Res     Res     Res    Shared    Faults  "
                  "Command");
        mvwprintw(padtop, 2, 1,
                  "            Used      KB     Set    Text    Data     Lib    KB     Min   Maj");
    } else {
        mvwprintw(padtop, 1, 0,
                  "  PID    %%CPU  Size   Res   Res   Res   Res Shared   Faults Command");
        mvwprintw(padtop, 2, 1, "         Used    KB   Set  Text  Data   Lib    KB  Min  Maj ");
    }
}

// A command line longer than the pad is cut at its edge: past it the text
// would run on into the next rows.
static void args_row(int row, const procsinfo &pi, const topper &e) {
    static char cmd[512], text[1024]; // the pad is narrower than either
    clean_copy(cmd, sizeof(cmd), args_lookup(pi.pi_pid, comm_text(pi.pi_comm).s),
               name_use::command);
    snprintf(text, sizeof(text), "%7d %5.1f %7llu %-120s", pi.pi_pid, e.cpu, pi.statm_resident * 4,
             cmd);
    mvwaddnstr(padtop, row, 1, text, std::max(getmaxx(padtop) - 1, 0));
}

static void perf_row(int row, const topper &e) {
    const procsinfo &pi = p->procs[e.index];
    char lib[24] = "?";
    if (top_figs.lib_known) snprintf(lib, sizeof(lib), "%llu", pi.statm_lrs * 4);
    if (cfg.show_args == 1)
        args_row(row, pi, e);
    else if (COLS >= 120)
        mvwprintw(padtop, row, 1, "%8d %7.1f %7llu %7llu %7llu %7llu %7s %5llu %6d %6d %-32s",
                  pi.pi_pid, e.cpu, pi.statm_size * 4, pi.statm_resident * 4, pi.statm_trs * 4,
                  pi.statm_drs * 4, lib, pi.statm_share * 4, e.minflt, e.majflt,
                  comm_text(pi.pi_comm).s);
    else
        mvwprintw(padtop, row, 1, "%7d %5.1f %5llu %5llu %5llu %5llu %5s %5llu %4d %4d %-32s",
                  pi.pi_pid, e.cpu, pi.statm_size * 4, pi.statm_resident * 4, pi.statm_trs * 4,
                  pi.statm_drs * 4, lib, pi.statm_share * 4, e.minflt, e.majflt,
                  comm_text(pi.pi_comm).s);
}

// Rows of unselected processes are skipped without leaving a gap.
static int perf_rows(const pass_state &ps, int k) {
    perf_headings();
    int r = 3, s = 0, gone = 0;
    for (int i = 0; i < k; i++, r++) {
        const topper &e = topper_table[i];
        if (below_threshold(e) && cfg.cmdfound == 0) break;
        if (r - s + ps.x > LINES + 2) break;
        gone++;
        if (cfg.cmdfound != 0 && !cmdcheck(p->procs[e.index].pi_comm)) {
            s++;
            continue;
        }
        perf_row(r - s, e);
    }
    return gone + 3 - s;
}

void top_panel(pass_state &ps) {
    const top_figures &f = top_figs;
    // Cleared first: a shorter list or a shorter name leaves no earlier text.
    werase(padtop);
    section_title(padtop, "Top Processes");
    if (f.procs >= 0)
        mvwprintw(padtop, 0, 15, "Procs=%d mode=%d (1=Basic, 3=Perf 4=Size 5=I/O)", f.procs,
                  cfg.show_topmode);
    else // a replay: the processes read are not recorded
        mvwprintw(padtop, 0, 15, "Procs=? mode=%d (1=Basic, 3=Perf 4=Size 5=I/O)",
                  cfg.show_topmode);
    if (f.baseline) {
        mvwprintw(padtop, 1, 1, "please wait - information being collected");
        place_panel(padtop, 3, ps);
        return;
    }
    int rows = 3;
    if (cfg.show_topmode == top_basic)
        rows = basic_rows(ps, f.ranked);
    else if (cfg.show_topmode >= top_perf && cfg.show_topmode <= top_io)
        rows = perf_rows(ps, f.ranked);
    place_panel(padtop, rows, ps);
}

// --- the records ---
// The process id comes before the snapshot tag, so that a sorted file groups
// each process's lines; the kind has no rrdtool form of its own.
static void top_line(const procsinfo &pi, const topper &e) {
    char tag[24];
    snprintf(tag, sizeof(tag), "TOP,%07d", pi.pi_pid);
    record_line line(tag, nullptr, line_csv_always);
    for (double v : {e.cpu, e.usr, e.sys}) line.add("%.1f", v);
    for (unsigned long long pages :
         {pi.statm_size, pi.statm_resident, pi.statm_trs, pi.statm_drs, pi.statm_share})
        line.add("%llu", pages * 4);
    line.add("%d", e.minflt);
    line.add("%d", e.majflt);
    line.name(pi.pi_comm);
}

void top_record(const pass_state &) {
    const top_figures &f = top_figs;
    int next = 0; // the next command line due
    for (int i = 0, end = recorded_end(f.ranked); i < end; i++) {
        const topper &e = topper_table[i];
        if (!recorded(e)) continue;
        const procsinfo &pi = p->procs[e.index];
        top_line(pi, e);
        if (next < f.args_n && f.args[static_cast<size_t>(next)].entry == i)
            args_record(pi.pi_pid, pi.pi_comm, f.args[static_cast<size_t>(next++)].text);
    }
}

void top_header() {
    header_line("TOP,%%CPU Utilisation");
    header_line("TOP,+PID,Time,%%CPU,%%Usr,%%Sys,Size,ResSet,ResText,ResData,ShdLib,MinorFault,"
                "MajorFault,Command");
}

// The processes the recording ranks, and no more: a scrape's series are
// bounded by the recording's own rule. The basic view of the screen ranks
// none for the recording, so it serves none either.
void top_metrics(const pass_state &, metric_sink &out) {
    const top_figures &f = top_figs;
    if (f.baseline) return;
    static const char *const columns[10] = {"%CPU",       "%Usr",      "%Sys",    "Size",
                                            "ResSet",     "ResText",   "ResData", "ShdLib",
                                            "MinorFault", "MajorFault"};
    static const report::family *fams[10];
    if (!fams[0])
        for (int k = 0; k < 10; k++) fams[k] = &metric_sink::family("TOP", columns[k]);
    for (int i = 0, end = recorded_end(f.ranked); i < end; i++) {
        const topper &e = topper_table[i];
        if (!recorded(e)) continue;
        const procsinfo &pi = p->procs[e.index];
        metric_labels labels{{"pid", std::to_string(pi.pi_pid)},
                             {"command", clean_name<sizeof pi.pi_comm>(pi.pi_comm).s}};
        const double pct[3] = {e.cpu, e.usr, e.sys};
        for (int k = 0; k < 3; k++) out.add_as(*fams[k], labels, "%.1f", pct[k]);
        const unsigned long long pages[5] = {pi.statm_size, pi.statm_resident, pi.statm_trs,
                                             pi.statm_drs, pi.statm_share};
        for (int k = 0; k < 5; k++)
            out.add(*fams[3 + k], labels, static_cast<double>(pages[k] * 4));
        out.add(*fams[8], labels, e.minflt);
        out.add(*fams[9], labels, e.majflt);
    }
}
