// Which charts a recording gets: one per statistic it holds.
#include <algorithm>
#include <map>
#include <numeric>

#include "report/html.h"

namespace report {

namespace {

constexpr size_t busiest_disks = 10;
constexpr size_t busiest_processes = 20;
constexpr size_t charted_processes = 10;
constexpr size_t charted_cgroups = 10;

struct builder {
    const recording &rec;
    report_data &out;
    int seq = 0;

    // Picks the values at the snapshots of the axis, so index i of a result belongs to
    // out.times[i] and two columns can be combined index by index.
    std::vector<double> column(const table &t, size_t col) const {
        std::vector<double> v;
        v.reserve(out.snaps.size());
        for (int s : out.snaps) v.push_back(t.at(s, col));
        return v;
    }

    // A column by its header name, or by its documented place when the header is missing.
    static size_t col(const table &t, const std::string &name, size_t place) {
        auto it = std::find(t.columns.begin(), t.columns.end(), name);
        return it == t.columns.end() ? place : static_cast<size_t>(it - t.columns.begin());
    }

    // Ever above 0: a disk or interface whose every figure is 0 or none never moved.
    static bool moves(const std::vector<double> &v) {
        return std::any_of(v.begin(), v.end(), [](double x) { return x > 0; });
    }

    static bool has_values(const std::vector<double> &v) {
        return std::any_of(v.begin(), v.end(), [](double x) { return !std::isnan(x); });
    }

    // Tick counts over each interval (-Z): the modes' share of their row, in %.
    std::vector<double> tick_share(const table &t, const std::vector<std::string> &modes) const {
        std::vector<double> v;
        v.reserve(out.snaps.size());
        for (int s : out.snaps) {
            const double *r = t.row(s);
            size_t n = t.width(s);
            double sum = 0, part = 0;
            bool whole = r && n >= t.columns.size() && !t.columns.empty();
            for (size_t k = 0; whole && k < t.columns.size(); k++) {
                if (!(r[k] >= 0)) whole = false; // a share of a count that went wrong is none
                sum += r[k];
                if (std::find(modes.begin(), modes.end(), t.columns[k]) != modes.end())
                    part += r[k];
            }
            v.push_back(whole && sum > 0 ? part / sum * 100 : NAN);
        }
        return v;
    }

    // The modes that keep a CPU busy, as the busy heat map counts them from the ticks.
    static const std::vector<std::string> &busy_modes() {
        static const std::vector<std::string> m{"user", "nice", "sys", "irq", "softirq"};
        return m;
    }

    std::vector<double> intervals() const { return measured_intervals(rec, out.snaps); }
    std::vector<double> gaps() const { return snapshot_gaps(rec, out.snaps); }

    chart &add(const std::string &id, const std::string &section, const std::string &title,
               const std::string &unit) {
        out.charts.push_back({seq++, id, section, title, unit, "", false, "", true, {}});
        return out.charts.back();
    }

    void line(chart &c, const std::string &label, std::vector<double> data, bool right = false) {
        c.lines.push_back({label, std::move(data), right, "", true});
    }

    static bool all_zero(const chart &c) {
        return std::all_of(c.lines.begin(), c.lines.end(), [](const series &s) {
            return std::all_of(s.data.begin(), s.data.end(),
                               [](double x) { return std::isnan(x) || x == 0; });
        });
    }

    // A chart without a value goes; one whose every value is 0 becomes a line
    // that says so, for a flat line at 0 on a made-up scale hides nothing less.
    // Charts of a picked interface stay: the picker folds those away.
    void drop_empty() {
        std::erase_if(out.charts, [](const chart &c) {
            return std::none_of(c.lines.begin(), c.lines.end(),
                                [](const series &s) { return has_values(s.data); });
        });
        std::erase_if(out.charts, [&](const chart &c) {
            if (!c.entity.empty() || !all_zero(c)) return false;
            out.notes.push_back(
                {c.seq, c.section, c.title + ": recorded, every value 0 throughout the run."});
            return true;
        });
        std::sort(out.notes.begin(), out.notes.end(),
                  [](const note &a, const note &b) { return a.seq < b.seq; });
        std::erase_if(out.heats, [](const heat_map &h) {
            return std::all_of(h.cells.begin(), h.cells.end(),
                               [](unsigned char v) { return v == 255; });
        });
    }

    void heat(const std::string &id, const std::string &section, const std::string &title,
              const std::vector<std::pair<std::string, std::vector<double>>> &rows) {
        heat_map h{seq++, id, section, title, {}, {}};
        h.cells.reserve(rows.size() * out.snaps.size());
        for (const auto &[label, v] : rows) {
            h.rows.push_back(label);
            for (double x : v)
                h.cells.push_back(
                    // NOLINTNEXTLINE(bugprone-incorrect-roundings): 0 to 100 here
                    std::isnan(x) || x < 0 || x > 100 ? 255 : static_cast<unsigned char>(x + 0.5));
        }
        if (!h.rows.empty()) out.heats.push_back(std::move(h));
    }

    void cpu();
    void lpar();
    void memory();
    void kernel();
    void pressure();
    void disks();
    void disk_groups();
    void network();
    void nfs();
    void filesystems();
    void processes();
    void cgroups();
    void summary();
};

void builder::cpu() {
    if (const table *t = rec.find("CPU_ALL")) {
        chart &c = add("cpu_all", "CPU", "CPU total: user, system and wait (stacked)", "%");
        c.stacked = true;
        line(c, "User%", column(*t, 0));
        line(c, "Sys%", column(*t, 1));
        line(c, "Wait%", column(*t, 2));
    }
    if (const table *t = rec.find("CPUTICKS_ALL")) {
        chart &c = add("cpu_ticks", "CPU",
                       "CPU total from the tick counts: user, nice, system, irq, softirq, steal "
                       "and wait (stacked)",
                       "%");
        c.stacked = true;
        for (const char *m : {"user", "nice", "sys", "irq", "softirq", "steal", "wait"})
            if (std::find(t->columns.begin(), t->columns.end(), m) != t->columns.end())
                line(c, std::string(m) + "%", tick_share(*t, {m}));
    }
    std::vector<std::pair<int, const table *>> cpus;
    long long n;
    for (const auto &[tag, t] : rec.tables)
        if (tag.substr(0, 3) == "CPU" &&
            whole_number(std::string_view(tag).substr(3), 0, 1 << 30, n))
            cpus.emplace_back(static_cast<int>(n), &t);
    std::sort(cpus.begin(), cpus.end());
    std::vector<std::pair<std::string, std::vector<double>>> rows;
    for (const auto &[n, t] : cpus) {
        auto busy = column(*t, 0), sys = column(*t, 1);
        for (size_t i = 0; i < busy.size(); i++) busy[i] += sys[i];
        rows.emplace_back("CPU" + std::to_string(n), std::move(busy));
    }
    if (cpus.empty()) // a recording of tick counts only
        for (const auto &[tag, t] : rec.tables)
            if (tag.substr(0, 8) == "CPUTICKS" &&
                whole_number(std::string_view(tag).substr(8), 0, 1 << 30, n))
                cpus.emplace_back(static_cast<int>(n), &t);
    if (rows.empty() && !cpus.empty()) {
        std::sort(cpus.begin(), cpus.end());
        for (const auto &[n, t] : cpus)
            rows.emplace_back("CPU" + std::to_string(n), tick_share(*t, busy_modes()));
    }
    heat("cpu_heat", "CPU", "Busy per CPU (user + system %)", rows);
}

void builder::lpar() {
    const table *t = rec.find("LPAR");
    if (!t) return;
    chart &c = add("lpar", "Partition",
                   "Physical CPU used against entitlement and virtual processors", "processors");
    line(c, "Physical CPU", column(*t, col(*t, "PhysicalCPU", 0)));
    line(c, "Entitlement", column(*t, col(*t, "partition_entitled_capacity", 7)));
    line(c, "Virtual processors", column(*t, col(*t, "partition_active_processors", 10)));
    // The pool's idle time is a count of timebase ticks: its rate over the
    // timebase is the number of idle processors in the pool.
    double timebase = rec.timebase();
    if (timebase <= 0) return;
    auto idle = column(*t, col(*t, "pool_idle_time", 17));
    auto g = gaps();
    std::vector<double> rate(idle.size(), NAN);
    for (size_t i = 1; i < idle.size(); i++)
        if (idle[i] >= 0 && idle[i - 1] > 0 && idle[i] >= idle[i - 1] && g[i] > 0)
            rate[i] = (idle[i] - idle[i - 1]) / g[i] / timebase;
    chart &p = add("lpar_pool", "Partition", "Shared pool idle", "processors");
    line(p, "Pool idle", rate);
}

void builder::memory() {
    if (const table *t = rec.find("MEM")) {
        // None of these is below zero when it was read; one that could not
        // be is -1 kB, written as -0.0 MB.
        auto mb = [&](const std::string &name, size_t place) {
            auto v = column(*t, col(*t, name, place));
            for (double &x : v)
                if (std::signbit(x)) x = NAN;
            return v;
        };
        chart &c = add("mem", "Memory",
                       "Memory: total, used (total less free, cached and buffers), free, cached, "
                       "buffers and swap",
                       "MB");
        auto total = mb("memtotal", 0), free = mb("memfree", 4), cached = mb("cached", 9),
             buffers = mb("buffers", 12);
        std::vector<double> used(total.size());
        for (size_t i = 0; i < total.size(); i++)
            used[i] = total[i] - free[i] - cached[i] - buffers[i];
        line(c, "Total", total);
        line(c, "Used", used);
        line(c, "Free", mb("memfree", 4));
        line(c, "Cached", mb("cached", 9));
        line(c, "Buffers", mb("buffers", 12));
        auto stotal = mb("swaptotal", 3), sfree = mb("swapfree", 7);
        line(c, "Swap free", sfree);
        for (size_t i = 0; i < stotal.size(); i++) stotal[i] -= sfree[i];
        line(c, "Swap used", stotal);
    }
    if (const table *t = rec.find("HUGEPAGES")) {
        chart &c = add("huge", "Memory", "Huge pages", "pages");
        line(c, "Total", column(*t, 0));
        line(c, "Free", column(*t, 1));
    }
    if (const table *t = rec.find("VM")) {
        // KB paged and pages swapped apart: one would flatten the other.
        auto g = intervals();
        auto rate = [&](const char *name, size_t place) {
            auto v = column(*t, col(*t, name, place));
            for (size_t i = 0; i < v.size(); i++)
                v[i] /= g[i]; // recorded as the growth over the interval
            return v;
        };
        chart &c = add("vm", "Virtual memory", "Paging in and out", "KB/s");
        line(c, "pgpgin", rate("pgpgin", 6));
        line(c, "pgpgout", rate("pgpgout", 7));
        chart &w = add("swap", "Virtual memory", "Swapping in and out", "pages/s");
        line(w, "pswpin", rate("pswpin", 8));
        line(w, "pswpout", rate("pswpout", 9));
    }
}

void builder::kernel() {
    const table *t = rec.find("PROC");
    if (!t) return;
    // The run queue on an axis of its own: beside thousands of forks it is a flat line.
    chart &q = add("runq", "Kernel", "Run queue", "processes");
    line(q, "Run queue", column(*t, col(*t, "Runnable", 0)));
    chart &c = add("kernel", "Kernel", "Forks and context switches", "forks/s");
    c.unit_right = "switches/s";
    line(c, "Forks/s", column(*t, col(*t, "fork", 6)));
    line(c, "Context switches/s", column(*t, col(*t, "pswitch", 2)), true);
}

// One chart per resource of the PSI lines: the kernel's 10 s average beside
// the share of each interval stalled, for some and for all tasks.
void builder::pressure() {
    const table *t = rec.find("PSI");
    if (!t) return;
    std::vector<std::string> resources;
    for (const std::string &c : t->columns) {
        std::string r = c.substr(0, c.find('_'));
        if (std::find(resources.begin(), resources.end(), r) == resources.end())
            resources.push_back(r);
    }
    for (const std::string &r : resources) {
        chart &c =
            add("psi_" + r, "Pressure", "Pressure stall: " + r + ", share of time stalled", "%");
        for (const char *kind : {"some", "full"}) {
            const std::string prefix = r + "_" + kind;
            auto at = [&](const char *name) {
                auto it = std::find(t->columns.begin(), t->columns.end(), prefix + name);
                return it == t->columns.end()
                           ? std::vector<double>(out.snaps.size(), NAN)
                           : column(*t, static_cast<size_t>(it - t->columns.begin()));
            };
            auto share = at("_us_per_s");
            for (double &x : share) x /= 1e4; // us a second to percent
            std::string k = kind;
            line(c, k + " avg10", at("_avg10"));
            line(c, k + " interval", share);
        }
        // irq has no "some": no line of it at all.
        std::erase_if(c.lines, [](const series &s) { return !has_values(s.data); });
    }
}

void builder::disks() {
    const table *busy = rec.find("DISKBUSY");
    if (!busy) return;
    std::vector<std::pair<std::string, std::vector<double>>> rows;
    std::vector<std::pair<double, size_t>> rank;
    for (size_t d = 0; d < busy->columns.size(); d++) {
        auto v = column(*busy, d);
        double sum = 0;
        for (double x : v)
            if (!std::isnan(x) && x >= 0 && x <= 100) sum += x;
        rank.emplace_back(-sum, d);
        rows.emplace_back(busy->columns[d], std::move(v));
    }
    heat("disk_heat", "Disks", "Busy per disk (%)", rows);
    // Every disk is in the page; the ten busiest that moved are drawn first.
    picker pk{"Disks", "disks", {}};
    for (size_t d = 0; d < busy->columns.size(); d++) {
        bool moved = false;
        for (const char *kind : {"DISKBUSY", "DISKREAD", "DISKWRITE", "DISKXFER"})
            if (const table *t = rec.find(kind); t && d < t->columns.size())
                moved = moved || moves(column(*t, d));
        pk.entries.push_back({busy->columns[d], moved, false});
    }
    std::stable_sort(rank.begin(), rank.end());
    size_t shown = 0;
    for (const auto &r : rank)
        if (pk.entries[r.second].moved && shown < busiest_disks) {
            pk.entries[r.second].shown = true;
            shown++;
        }
    for (const char *kind : {"DISKREAD", "DISKWRITE"}) {
        const table *t = rec.find(kind);
        if (!t) continue;
        bool read = kind == std::string("DISKREAD");
        chart &c = add(read ? "disk_read" : "disk_write", "Disks",
                       std::string(read ? "Read" : "Write") + " KB/s of the disks picked", "KB/s");
        for (const auto &r : rank) {
            line(c, busy->columns[r.second], column(*t, r.second));
            c.lines.back().entity = busy->columns[r.second];
            c.lines.back().shown = pk.entries[r.second].shown;
        }
    }
    out.pickers.push_back(std::move(pk));
}

void builder::disk_groups() {
    const table *b = rec.find("DGBUSY");
    if (b) {
        chart &c = add("dg_busy", "Disk groups", "Disk group busy", "%");
        for (size_t g = 0; g < b->columns.size(); g++) line(c, b->columns[g], column(*b, g));
    }
    const table *r = rec.find("DGREAD"), *w = rec.find("DGWRITE");
    if (r || w) {
        chart &c = add("dg_rw", "Disk groups", "Disk group read and write", "KB/s");
        if (r)
            for (size_t g = 0; g < r->columns.size(); g++)
                line(c, r->columns[g] + " read", column(*r, g));
        if (w)
            for (size_t g = 0; g < w->columns.size(); g++)
                line(c, w->columns[g] + " write", column(*w, g));
    }
}

// "eth0-read-KB/s" gives eth0: the name before the suffix, its padding removed.
std::string interface_of(const std::string &column, const std::string &suffix) {
    if (column.size() <= suffix.size() ||
        column.compare(column.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    std::string name = column.substr(0, column.size() - suffix.size());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    return name;
}

void builder::network() {
    const table *net = rec.find("NET"), *pk = rec.find("NETPACKET");
    if (!net) return;
    picker pick_of{"Network", "interfaces", {}};
    for (size_t i = 0; i < net->columns.size(); i++) {
        std::string name = interface_of(net->columns[i], "-read-KB/s");
        if (name.empty()) continue;
        chart &c = add("net_" + std::to_string(i), "Network", "Network " + name, "KB/s");
        c.entity = name;
        line(c, "read KB/s", column(*net, i));
        for (size_t j = 0; j < net->columns.size(); j++)
            if (interface_of(net->columns[j], "-write-KB/s") == name)
                line(c, "write KB/s", column(*net, j));
        if (!pk) continue;
        c.unit_right = "packets/s";
        for (size_t j = 0; j < pk->columns.size(); j++) {
            if (interface_of(pk->columns[j], "-read/s") == name)
                line(c, "packets in/s", column(*pk, j), true);
            if (interface_of(pk->columns[j], "-write/s") == name)
                line(c, "packets out/s", column(*pk, j), true);
        }
    }
    // An interface that never moved (one that is down) is folded away, not drawn flat.
    for (chart &c : out.charts)
        if (c.section == "Network" && !c.entity.empty()) {
            bool moved = std::any_of(c.lines.begin(), c.lines.end(),
                                     [](const series &s) { return moves(s.data); });
            c.shown = moved;
            pick_of.entries.push_back({c.entity, moved, moved});
        }
    if (!pick_of.entries.empty()) out.pickers.push_back(std::move(pick_of));
}

void builder::nfs() {
    static const std::pair<const char *, const char *> kinds[] = {{"NFSCLIV2", "NFS client v2"},
                                                                  {"NFSSVRV2", "NFS server v2"},
                                                                  {"NFSCLIV3", "NFS client v3"},
                                                                  {"NFSSVRV3", "NFS server v3"}};
    for (const auto &[tag, title] : kinds) {
        const table *t = rec.find(tag);
        if (!t) continue;
        chart &c =
            add(std::string("nfs_") + tag, "NFS", std::string(title) + " operations", "calls/s");
        for (size_t i = 0; i < t->columns.size(); i++) {
            auto v = column(*t, i);
            if (std::any_of(v.begin(), v.end(), [](double x) { return x > 0; }))
                line(c, t->columns[i], std::move(v));
        }
        // None happened: every column, so that a section recorded all zero is said.
        if (c.lines.empty())
            for (size_t i = 0; i < t->columns.size(); i++) line(c, t->columns[i], column(*t, i));
    }
}

void builder::filesystems() {
    const table *t = rec.find("JFSFILE");
    if (!t) return;
    chart &c = add("jfs", "Filesystems", "Filesystems: percent used", "%");
    for (size_t i = 0; i < t->columns.size(); i++)
        if (std::find(t->columns.begin(), t->columns.begin() + i, t->columns[i]) ==
            t->columns.begin() + i)
            line(c, t->columns[i], column(*t, i)); // a mount over a mount: one line
}

void builder::processes() {
    if (rec.top.empty()) return;
    std::map<int, busy_process> by_pid;
    for (const auto &r : rec.top) {
        auto &b = by_pid[r.pid];
        b.pid = r.pid;
        if (b.command.empty()) b.command = r.command;
        if (!std::isnan(r.values[0])) {
            b.cpu_sum += r.values[0];
            b.cpu_peak = std::max(b.cpu_peak, r.values[0]);
        }
        b.seen++;
    }
    for (auto &[pid, b] : by_pid) {
        auto it = rec.uarg.find(pid);
        b.full_command = it == rec.uarg.end() ? b.command : it->second;
        out.busiest.push_back(b);
    }
    std::stable_sort(
        out.busiest.begin(), out.busiest.end(),
        [](const busy_process &a, const busy_process &b) { return a.cpu_sum > b.cpu_sum; });
    out.busiest.resize(std::min(out.busiest.size(), busiest_processes));

    std::vector<int> place(rec.times.size() + 1, -1);
    for (size_t i = 0; i < out.snaps.size(); i++) place[out.snaps[i]] = static_cast<int>(i);
    chart &c = add("top", "Top processes", "%CPU of the busiest processes", "%");
    std::map<int, size_t> line_of;
    for (size_t i = 0; i < out.busiest.size() && i < charted_processes; i++) {
        line_of[out.busiest[i].pid] = c.lines.size();
        line(c, std::to_string(out.busiest[i].pid) + " " + out.busiest[i].command,
             std::vector<double>(out.snaps.size(), NAN));
    }
    for (const auto &r : rec.top) {
        auto it = line_of.find(r.pid);
        if (it != line_of.end() && r.snap < static_cast<int>(place.size()) && place[r.snap] >= 0)
            c.lines[it->second].data[place[r.snap]] = r.values[0];
    }
}

// The busiest cgroups by CPU, the largest by memory and the busiest by I/O,
// each ranked by its sum over the run: one chart each.
void builder::cgroups() {
    if (rec.cgroups.empty()) return;
    struct view {
        const char *id, *title, *unit;
        std::vector<const char *> columns;
        double scale;
    };
    static const view views[] = {
        {"cgroup-cpu", "CPU of the busiest cgroups (100 is one CPU)", "%", {"CPU%"}, 1},
        {"cgroup-mem", "Memory of the largest cgroups", "MB", {"MemBytes"}, 1.0 / (1024 * 1024)},
        {"cgroup-io",
         "I/O of the busiest cgroups (read + write)",
         "KB/s",
         {"ReadB/s", "WriteB/s"},
         1.0 / 1024},
    };
    for (const view &w : views) {
        std::vector<std::pair<double, std::pair<std::string, std::vector<double>>>> ranked;
        for (const auto &[path, t] : rec.cgroups) {
            std::vector<double> v(out.snaps.size(), NAN);
            for (const char *name : w.columns) {
                auto it = std::find(t.columns.begin(), t.columns.end(), name);
                if (it == t.columns.end()) continue;
                std::vector<double> c = column(t, static_cast<size_t>(it - t.columns.begin()));
                for (size_t i = 0; i < v.size(); i++)
                    if (!std::isnan(c[i])) v[i] = (std::isnan(v[i]) ? 0 : v[i]) + c[i] * w.scale;
            }
            double sum = 0;
            for (double x : v)
                if (!std::isnan(x)) sum += x;
            if (has_values(v)) ranked.push_back({sum, {path, std::move(v)}});
        }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        chart &c = add(w.id, "Control groups", w.title, w.unit);
        for (size_t k = 0; k < ranked.size() && k < charted_cgroups; k++)
            line(c, ranked[k].second.first, std::move(ranked[k].second.second));
    }
}

// The summary: per resource its figures over the run, and the moments where
// CPU, a disk or the run queue stood highest.
void builder::summary() {
    auto add_row = [&](const std::string &resource, const std::string &measure,
                       const std::vector<double> &v) {
        summary_row r = summarize(resource, measure, v, out.times);
        if (r.count) out.summary.push_back(std::move(r));
    };
    auto shares = [](std::vector<double> v) {
        for (double &x : v)
            if (!(x >= 0 && x <= 100)) x = NAN;
        return v;
    };
    auto worst_of = [&](const std::string &what, const std::vector<double> &v, size_t n) {
        std::vector<size_t> order;
        for (size_t i = 0; i < v.size(); i++)
            if (!std::isnan(v[i])) order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return v[a] > v[b]; });
        for (size_t k = 0; k < order.size() && k < n && v[order[k]] > 0; k++)
            out.worst.push_back({what, v[order[k]], out.times[order[k]]});
    };
    std::vector<double> busy, wait;
    std::string busy_is = "busy, user + system %";
    if (const table *t = rec.find("CPU_ALL")) {
        busy = column(*t, 0);
        auto sys = column(*t, 1);
        for (size_t i = 0; i < busy.size(); i++) busy[i] += sys[i];
        busy = shares(busy);
        wait = shares(column(*t, 2));
    }
    // A recording in raw tick mode (-Z) has the CPU_ALL header but no CPU_ALL line.
    const table *ticks = rec.find("CPUTICKS_ALL");
    if (ticks && !has_values(busy)) {
        busy = tick_share(*ticks, busy_modes());
        wait = tick_share(*ticks, {"wait"});
        busy_is = "busy, user + nice + system + irq + softirq %";
    }
    if (!busy.empty()) {
        add_row("CPU", busy_is, busy);
        add_row("CPU", "wait %", wait);
        worst_of("CPU busy %", busy, 3);
    }
    if (const table *t = rec.find("DISKBUSY")) {
        // Per snapshot, the busiest disk.
        std::vector<double> top(out.snaps.size(), NAN);
        std::vector<std::string> which(out.snaps.size());
        for (size_t d = 0; d < t->columns.size(); d++) {
            auto v = shares(column(*t, d));
            if (std::none_of(v.begin(), v.end(), [](double x) { return x > 0; }))
                continue; // never busy
            add_row("Disk " + t->columns[d], "busy %", v);
            for (size_t i = 0; i < v.size(); i++)
                if (v[i] > top[i] || (std::isnan(top[i]) && !std::isnan(v[i]))) {
                    top[i] = v[i];
                    which[i] = t->columns[d];
                }
        }
        std::vector<size_t> order;
        for (size_t i = 0; i < top.size(); i++)
            if (!std::isnan(top[i])) order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return top[a] > top[b]; });
        for (size_t k = 0; k < order.size() && k < 3 && top[order[k]] > 0; k++)
            out.worst.push_back(
                {"Disk busy % (" + which[order[k]] + ")", top[order[k]], out.times[order[k]]});
    }
    if (const table *net = rec.find("NET"))
        for (const char *dir : {"-read-KB/s", "-write-KB/s"})
            for (size_t i = 0; i < net->columns.size(); i++) {
                std::string name = interface_of(net->columns[i], dir);
                auto v = column(*net, i);
                if (name.empty() ||
                    std::none_of(v.begin(), v.end(), [](double x) { return x > 0; }))
                    continue;
                add_row("Network " + name, std::string(dir[1] == 'r' ? "read" : "write") + " KB/s",
                        v);
            }
    if (const table *t = rec.find("MEM")) {
        auto v = column(*t, col(*t, "memfree", 4));
        for (double &x : v)
            if (std::signbit(x)) x = NAN;
        add_row("Memory", "free MB", v);
    }
    if (const table *t = rec.find("VM")) {
        auto g = intervals();
        auto rate = [&](const char *a, size_t pa, const char *b, size_t pb) {
            auto x = column(*t, col(*t, a, pa)), y = column(*t, col(*t, b, pb));
            for (size_t i = 0; i < x.size(); i++)
                x[i] = x[i] >= 0 && y[i] >= 0 ? (x[i] + y[i]) / g[i] : NAN;
            return x;
        };
        add_row("Paging", "in + out KB/s", rate("pgpgin", 6, "pgpgout", 7));
        add_row("Swapping", "in + out pages/s", rate("pswpin", 8, "pswpout", 9));
    }
    if (const table *t = rec.find("PROC")) {
        auto v = column(*t, col(*t, "Runnable", 0));
        add_row("Run queue", "processes", v);
        worst_of("Run queue", v, 3);
    }
    std::vector<int> place(rec.times.size() + 1, -1);
    for (size_t i = 0; i < out.snaps.size(); i++) place[out.snaps[i]] = static_cast<int>(i);
    for (size_t k = 0; k < out.busiest.size() && k < 5; k++) {
        std::vector<double> v(out.snaps.size(), NAN);
        for (const auto &r : rec.top)
            if (r.pid == out.busiest[k].pid && r.snap < static_cast<int>(place.size()) &&
                place[r.snap] >= 0)
                v[place[r.snap]] = r.values[0];
        add_row("Process " + std::to_string(out.busiest[k].pid) + " " + out.busiest[k].command,
                "%CPU, while it ran", v);
    }
}

} // namespace

summary_row summarize(const std::string &resource, const std::string &measure,
                      const std::vector<double> &v, const std::vector<double> &times) {
    summary_row r{resource, measure};
    std::vector<double> sorted;
    double sum = 0;
    for (size_t i = 0; i < v.size(); i++) {
        if (std::isnan(v[i])) continue;
        sorted.push_back(v[i]);
        sum += v[i];
        if (std::isnan(r.max) || v[i] > r.max) {
            r.max = v[i];
            r.max_time = i < times.size() ? times[i] : NAN;
        }
    }
    r.count = sorted.size();
    if (sorted.empty()) return r;
    std::sort(sorted.begin(), sorted.end());
    r.min = sorted.front();
    r.mean = sum / static_cast<double>(sorted.size());
    // Nearest rank: the smallest value that at least 95 % of the values do not exceed.
    size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(sorted.size())));
    r.p95 = sorted[std::max<size_t>(rank, 1) - 1];
    return r;
}

report_data build_report(const recording &rec) {
    report_data out;
    out.snaps = rec.snapshots();
    for (int s : out.snaps) out.times.push_back(rec.when(s));
    out.zone_known = rec.zone_known;
    out.zone_offset = rec.zone_offset;
    // A snapshot measured the interval before it: back to the one before, or
    // as long as its recorded interval where that is shorter (a gap in the run).
    for (size_t i = 0; i < out.snaps.size(); i++) {
        double t = out.times[i], iv = rec.intervals[out.snaps[i]];
        double from = i ? out.times[i - 1] : t;
        if (iv > 0) from = i ? std::max(from, t - iv) : t - iv;
        out.starts.push_back(std::min(from, t));
    }
    builder b{rec, out};
    b.cpu();
    b.lpar();
    b.memory();
    b.kernel();
    b.pressure();
    b.disks();
    b.disk_groups();
    b.network();
    b.nfs();
    b.filesystems();
    b.processes();
    b.cgroups();
    b.summary();
    b.drop_empty();
    return out;
}

} // namespace report
