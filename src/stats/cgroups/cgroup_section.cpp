// The cgroups section: its reading, figures, panel and CGROUP lines.
#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/names.h"
#include "kernel/system.h"
#include "record/line.h"
#include "record/record.h"
#include "screen/screen.h"
#include "stats/cgroups/cgroups.h"

cgroup_figures cgroup_figs;
size_t cgroup_walk_max = 10000;

// The readings of this pass and of the last, and when each was taken.
static std::vector<cgroup_reading> now_read, before_read;
static double now_mono, before_mono;
static reading_mark mark{-1};
static cgroup_layout layout;
static bool more_than_read;
// The recorded cgroups still there: one that goes is named once.
static std::set<std::string> recorded;
static first_use header, more_note;

void cgroups_reset() {
    now_read.clear();
    before_read.clear();
    now_mono = before_mono = 0;
    mark = reading_mark{-1};
    layout = cgroup_layout();
    more_than_read = false;
    recorded.clear();
    header.reset();
    more_note.reset();
    cgroup_walk_max = 10000;
    cgroup_figs = cgroup_figures();
}

static std::string small_file(const char *path) {
    std::string out;
    if (FILE *f = kfopen(path, "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        fclose(f);
    }
    return out;
}

static std::vector<cgroup_row> rows_of(bool rates);

// Memory and pressure of the cgroups compute will rank first, by the same rule.
static void read_levels_of_busiest(bool rates) {
    std::vector<cgroup_row> rows = rows_of(rates);
    cgroup_rank(rows);
    std::unordered_map<std::string_view, cgroup_reading *> by_path;
    for (auto &r : now_read) by_path.emplace(r.path, &r);
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(cfg.cgroups_max); i++)
        cgroup_read_levels(layout, *by_path.at(rows[i].path));
}

// The mounts are looked at every pass: a hierarchy mounted during the run is found.
void cgroups_read(pass_state &) {
    std::string mountinfo = small_file("/proc/self/mountinfo");
    auto mounts = cgroup_mounts(mountinfo);
    std::string controllers;
    for (const auto &m : mounts)
        if (m.version == 2) {
            controllers = small_file((m.dir + "/cgroup.controllers").c_str());
            break;
        }
    layout = cgroup_layout_of(mounts, controllers);
    std::swap(before_read, now_read);
    before_mono = now_mono;
    if (!layout.any()) {
        now_read.clear();
        mark.failed();
        return;
    }
    now_mono = sys_mono();
    now_read = cgroup_read_all(layout, cfg.cgroup_depth, cgroup_walk_max, &more_than_read);
    bool had_reading = mark.last == loop - 1;
    mark.note(loop);
    read_levels_of_busiest(had_reading);
}

static double rate(long long now, long long before, double elapsed, double scale) {
    if (now < 0 || before < 0 || now < before || !(elapsed > 0)) return NAN;
    return static_cast<double>(now - before) * scale / elapsed;
}

cgroup_row cgroup_row_of(const cgroup_reading &n, const cgroup_reading *b, double elapsed) {
    cgroup_row r;
    r.path = n.path.c_str();
    auto per = [&](long long cgroup_reading::*f, double scale) {
        return b ? rate(n.*f, b->*f, elapsed, scale) : NAN;
    };
    // Microseconds a second over 10^4 is the percent of one CPU.
    r.cpu = per(&cgroup_reading::usage_us, 1e-4);
    r.user = per(&cgroup_reading::user_us, 1e-4);
    r.sys = per(&cgroup_reading::system_us, 1e-4);
    r.throttled = per(&cgroup_reading::nr_throttled, 1);
    r.throttled_pct = per(&cgroup_reading::throttled_us, 1e-4);
    r.mem = n.mem_current, r.limit = n.mem_max, r.anon = n.anon, r.file = n.file;
    r.rbytes = per(&cgroup_reading::rbytes, 1);
    r.wbytes = per(&cgroup_reading::wbytes, 1);
    r.rios = per(&cgroup_reading::rios, 1);
    r.wios = per(&cgroup_reading::wios, 1);
    std::copy(n.some10, n.some10 + 3, r.some10);
    std::copy(n.full10, n.full10 + 3, r.full10);
    return r;
}

void cgroup_rank(std::vector<cgroup_row> &rows) {
    std::sort(rows.begin(), rows.end(), [](const cgroup_row &a, const cgroup_row &b) {
        bool ha = !std::isnan(a.cpu), hb = !std::isnan(b.cpu);
        if (ha != hb) return ha;
        if (ha && a.cpu != b.cpu) return a.cpu > b.cpu;
        return strcmp(a.path, b.path) < 0;
    });
}

// This reading's rows, each against the same cgroup's last reading where
// there is one.
static std::vector<cgroup_row> rows_of(bool rates) {
    std::unordered_map<std::string_view, const cgroup_reading *> before;
    if (rates)
        for (const auto &r : before_read) before.emplace(r.path, &r);
    double elapsed = now_mono - before_mono;
    std::vector<cgroup_row> rows;
    rows.reserve(now_read.size());
    for (const auto &r : now_read) {
        auto it = before.find(r.path);
        rows.push_back(cgroup_row_of(r, it == before.end() ? nullptr : it->second, elapsed));
    }
    return rows;
}

// Who was recorded and is gone now; the rest of those recorded now join them.
static void follow_recorded(cgroup_figures &f) {
    f.gone.clear();
    if (mark.last != loop) return; // no reading: nothing known to have gone
    std::set<std::string> there;
    for (const auto &r : now_read) there.insert(r.path);
    for (auto it = recorded.begin(); it != recorded.end();) {
        if (there.count(*it)) {
            ++it;
            continue;
        }
        f.gone.push_back(*it);
        it = recorded.erase(it);
    }
}

void cgroups_compute(pass_state &) {
    cgroup_figures &f = cgroup_figs;
    f.found = layout.any();
    std::copy(layout.version, layout.version + cg_groups, f.version);
    f.total = static_cast<int>(now_read.size());
    f.more = more_than_read;
    f.rows.clear();
    follow_recorded(f);
    if (mark.last != loop) return;
    f.rows = rows_of(!mark.baseline);
    cgroup_rank(f.rows);
    if (f.rows.size() > static_cast<size_t>(cfg.cgroups_max)) f.rows.resize(cfg.cgroups_max);
    // These are the ones a recording names: each is said once when it goes.
    if (!cfg.cursed)
        for (const cgroup_row &r : f.rows) recorded.insert(r.path);
}

// --- the panel ---

static const char *version_text(int v) { return v == 2 ? "v2" : v == 1 ? "v1" : "-"; }

// A figure in `width` columns, or "-" where there is none.
static void cell(char *out, size_t size, double v, int width, int decimals) {
    if (std::isnan(v))
        snprintf(out, size, "%*s", width, "-");
    else
        snprintf(out, size, "%*.*f", width, decimals, v);
}

// A path longer than its column keeps its end, where the service or container is named.
static void path_cell(char *out, size_t size, const char *path) {
    clean_name<512> clean(path);
    size_t n = strlen(clean.s), width = 34;
    if (n <= width)
        snprintf(out, size, "%-34s", clean.s);
    else
        snprintf(out, size, "...%s", clean.s + n - (width - 3));
}

static void panel_row(int row, const cgroup_row &r) {
    char name[40], c[11][16];
    const double mb = 1024.0 * 1024.0;
    path_cell(name, sizeof name, r.path);
    cell(c[0], 16, r.cpu, 6, 1);
    cell(c[1], 16, r.user, 6, 1);
    cell(c[2], 16, r.sys, 6, 1);
    cell(c[3], 16, r.throttled_pct, 6, 1);
    cell(c[4], 16, r.mem < 0 ? NAN : r.mem / mb, 8, 1);
    cell(c[5], 16, r.limit < 0 ? NAN : r.limit / mb, 8, 1);
    cell(c[6], 16, r.rbytes / 1024, 9, 1);
    cell(c[7], 16, r.wbytes / 1024, 9, 1);
    for (int k = 0; k < 3; k++) cell(c[8 + k], 16, r.some10[k], 6, 2);
    char text[300];
    snprintf(text, sizeof(text), "%s %s %s %s %s %s %s %s %s %s %s %s", name, c[0], c[1], c[2],
             c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10]);
    // Cut at the pad's edge rather than running into the next row.
    mvwaddnstr(padcgroup, row, 1, text, std::max(getmaxx(padcgroup) - 1, 0));
}

void cgroups_panel(pass_state &ps) {
    const cgroup_figures &f = cgroup_figs;
    werase(padcgroup);
    section_title(padcgroup, "Control Groups");
    if (!f.found) {
        mvwprintw(padcgroup, 1, 1, "no cgroup hierarchy found in /proc/self/mountinfo");
        place_panel(padcgroup, 2, ps);
        return;
    }
    mvwprintw(padcgroup, 0, 17, "cpu=%s memory=%s io=%s pressure=%s cgroups=%d%s",
              version_text(f.version[cg_cpu]), version_text(f.version[cg_memory]),
              version_text(f.version[cg_io]), version_text(f.version[cg_pressure]), f.total,
              f.more ? "+" : "");
    mvwaddnstr(padcgroup, 1, 1,
               "Cgroup                               CPU%  User%   Sys% Thrtl%    MemMB  "
               "LimitMB  ReadKB/s WriteKB/s CPUpsi MEMpsi  IOpsi",
               std::max(getmaxx(padcgroup) - 1, 0));
    int rows = 2;
    for (const cgroup_row &r : f.rows) {
        if (rows + ps.x > LINES + 2 || rows >= getmaxy(padcgroup)) break;
        panel_row(rows++, r);
    }
    place_panel(padcgroup, rows, ps);
}

// --- the recording ---

static void value(record_line &line, double v, int decimals) {
    if (std::isnan(v))
        line.none();
    else
        line.add("%.*f", decimals, v);
}

static void bytes(record_line &line, long long v) {
    if (v < 0)
        line.none();
    else
        line.add("%lld", v);
}

static void record_row(const cgroup_row &r) {
    record_line line("CGROUP", nullptr);
    line.name(r.path);
    for (double v : {r.cpu, r.user, r.sys, r.throttled, r.throttled_pct}) value(line, v, 1);
    for (long long v : {r.mem, r.limit, r.anon, r.file}) bytes(line, v);
    for (double v : {r.rbytes, r.wbytes}) value(line, v, 0);
    for (double v : {r.rios, r.wios}) value(line, v, 1);
    for (double v : {r.some10[0], r.full10[0], r.some10[1], r.full10[1], r.some10[2], r.full10[2]})
        value(line, v, 2);
}

// Only a comma-separated recording has CGROUP lines: the cgroups come and go
// by the thousand, and an rrdtool file per cgroup would grow without bound.
void cgroups_record(const pass_state &) {
    const cgroup_figures &f = cgroup_figs;
    if (rrd_recording()) return;
    for (std::string g : f.gone) {
        clean_in_place(g.data()); // the whole path, as its CGROUP lines had it
        record_note("cgroup %s has gone", g.c_str());
    }
    if (f.more && more_note.due())
        record_note("more than %zu cgroups: only the first %zu by path are read", cgroup_walk_max,
                    cgroup_walk_max);
    if (f.rows.empty()) return;
    if (header.due())
        csv_header_line("CGROUP,Control Groups %s cpu=%s memory=%s io=%s pressure=%s,Cgroup,CPU%%,"
                        "User%%,Sys%%,Throttled/s,Throttled%%,MemBytes,MemLimit,AnonBytes,"
                        "FileBytes,ReadB/s,WriteB/s,Reads/s,Writes/s,CPUSome10,CPUFull10,"
                        "MemSome10,MemFull10,IOSome10,IOFull10",
                        cfg.run_name, version_text(f.version[cg_cpu]),
                        version_text(f.version[cg_memory]), version_text(f.version[cg_io]),
                        version_text(f.version[cg_pressure]));
    for (const cgroup_row &r : f.rows) record_row(r);
}
