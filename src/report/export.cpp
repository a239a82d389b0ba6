#include "report/export.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "report/html.h"

namespace report {

namespace {

std::vector<const family *> of_tag(const char *tag) {
    std::vector<const family *> out;
    for (const auto &f : families)
        if (std::strcmp(f.tag, tag) == 0) out.push_back(&f);
    return out;
}

struct maker {
    const recording &rec;
    export_model &m;
    std::vector<double> intervals, gaps; // per snapshot of m.snaps

    // The returned reference is good until the next add(), which may move the measurements.
    measurement &add(const std::string &name) {
        m.measurements.push_back({name, {}});
        return m.measurements.back();
    }

    table &own(const table &like) {
        table &t = m.own.emplace_back();
        t.columns = like.columns;
        t.spans.assign(like.slots(), {0, 0});
        return t;
    }

    // A table made of another, value by value in snapshot order: f(i, col) for
    // the snapshot m.snaps[i].
    template <class F> const table *derived(const table &t, F f) {
        table &o = own(t);
        std::vector<double> row(t.columns.size());
        for (size_t i = 0; i < m.snaps.size(); i++) {
            if (!t.width(m.snaps[i])) continue;
            for (size_t c = 0; c < row.size(); c++) row[c] = f(i, c);
            o.add(m.snaps[i], row.data(), row.size());
        }
        return &o;
    }

    // A section whose columns are statistics: one field per family of the tag.
    void columns(const char *tag) {
        const table *t = rec.find(tag);
        if (!t) return;
        const table *rates = nullptr;
        entity e;
        for (const family *f : of_tag(tag)) {
            auto it = std::find(t->columns.begin(), t->columns.end(), f->column);
            if (it == t->columns.end()) continue;
            size_t c = static_cast<size_t>(it - t->columns.begin());
            const table *from = t;
            if (f->from == source::growth) {
                if (!rates)
                    rates = derived(*t, [&](size_t i, size_t col) {
                        double v = t->at(m.snaps[i], col);
                        return v >= 0 && intervals[i] > 0 ? v / intervals[i] : NAN;
                    });
                from = rates;
            } else if (f->from == source::pool_idle) {
                from = pool_idle(*t, c);
                if (!from) continue;
            }
            e.fields.push_back({f, from, c});
        }
        if (!e.fields.empty())
            add(e.fields.front().fam->measurement).entities.push_back(std::move(e));
    }

    const table *pool_idle(const table &t, size_t col);
    const table *tick_shares(const table &t);
    void cpu();
    void entities(const char *tag, const std::string &label);
    void network();
    void nfs();
    void pressure();
    void processes();
    void cgroups();
};

std::vector<std::pair<int, const table *>> numbered(const recording &rec,
                                                    const std::string &prefix) {
    std::vector<std::pair<int, const table *>> out;
    for (const auto &[tag, t] : rec.tables) {
        long long n;
        if (tag.rfind(prefix, 0) == 0 &&
            whole_number(std::string_view(tag).substr(prefix.size()), 0, 1 << 30, n))
            out.emplace_back(static_cast<int>(n), &t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The pool's idle time counts timebase ticks: its growth over the timebase
// and the seconds between two snapshots is the number of idle processors.
const table *maker::pool_idle(const table &t, size_t col) {
    double timebase = rec.timebase();
    if (timebase <= 0) return nullptr;
    return derived(t, [&](size_t i, size_t c) -> double {
        if (c != col || i == 0) return NAN;
        double a = t.at(m.snaps[i - 1], c), b = t.at(m.snaps[i], c);
        return b >= 0 && a > 0 && b >= a && gaps[i] > 0 ? (b - a) / gaps[i] / timebase : NAN;
    });
}

// Each tick counter's share of its own row: zolt -Z records the ticks of
// each interval, not running totals. A row without a tick has no shares.
const table *maker::tick_shares(const table &t) {
    return derived(t, [&](size_t i, size_t c) -> double {
        const double *r = t.row(m.snaps[i]);
        size_t n = t.columns.size();
        if (!r || t.width(m.snaps[i]) < n) return NAN;
        double sum = 0;
        for (size_t k = 0; k < n; k++) {
            if (!(r[k] >= 0)) return NAN; // a count that went wrong leaves the row without shares
            sum += r[k];
        }
        return sum > 0 ? r[c] / sum : NAN;
    });
}

void maker::cpu() {
    auto cpus = numbered(rec, "CPU");
    const table *all = rec.find("CPU_ALL");
    auto shares = of_tag("CPU");
    if (all || !cpus.empty()) {
        measurement &me = add("zolt_cpu");
        auto one = [&](const std::string &label, const table *t) {
            entity e{{{"cpu", label}}, {}};
            for (size_t c = 0; c < shares.size(); c++) e.fields.push_back({shares[c], t, c});
            me.entities.push_back(std::move(e));
        };
        if (all) one("all", all);
        for (const auto &[n, t] : cpus) one(std::to_string(n), t);
    }
    auto ticks = numbered(rec, "CPUTICKS");
    const table *tall = rec.find("CPUTICKS_ALL");
    if (!tall && ticks.empty()) return;
    measurement &me = add("zolt_cpu_ticks");
    auto modes = of_tag("CPUTICKS");
    auto one = [&](const std::string &label, const table *t) {
        entity e{{{"cpu", label}}, {}};
        const table *s = tick_shares(*t);
        for (const family *f : modes) {
            auto it = std::find(t->columns.begin(), t->columns.end(), f->column);
            if (it != t->columns.end())
                e.fields.push_back({f, s, static_cast<size_t>(it - t->columns.begin())});
        }
        me.entities.push_back(std::move(e));
    };
    if (tall) one("all", tall);
    for (const auto &[n, t] : ticks) one(std::to_string(n), t);
}

// Tables of the same kind of entity (disks, disk groups): one field per table,
// one entity per column.
void maker::entities(const char *tag, const std::string &label) {
    std::map<std::string, size_t> place;
    auto kinds = of_tag(tag);
    measurement me{kinds.front()->measurement, {}};
    for (const family *f : kinds) {
        const table *t = rec.find(f->column);
        if (!t) continue;
        std::vector<std::string>
            seen; // a name the table holds twice (a mount over a mount) counts once
        for (size_t c = 0; c < t->columns.size(); c++) {
            if (std::find(seen.begin(), seen.end(), t->columns[c]) != seen.end()) continue;
            seen.push_back(t->columns[c]);
            auto [it, fresh] = place.emplace(t->columns[c], me.entities.size());
            if (fresh) me.entities.push_back({{{label, t->columns[c]}}, {}});
            me.entities[it->second].fields.push_back({f, t, c});
        }
    }
    if (!me.entities.empty()) m.measurements.push_back(std::move(me));
}

void maker::network() {
    std::map<std::string, size_t> place;
    measurement me{"zolt_net", {}};
    std::vector<const family *> kinds = of_tag("NET"), packets = of_tag("NETPACKET");
    kinds.insert(kinds.end(), packets.begin(), packets.end());
    for (const char *tag : {"NET", "NETPACKET"}) {
        const table *t = rec.find(tag);
        if (!t) continue;
        for (size_t c = 0; c < t->columns.size(); c++) {
            const std::string &col = t->columns[c];
            for (const family *f : kinds) {
                size_t len = std::strlen(f->column);
                if (std::strcmp(f->tag, tag) != 0 || col.size() <= len ||
                    col.compare(col.size() - len, len, f->column) != 0)
                    continue;
                std::string name = col.substr(0, col.size() - len);
                name.erase(0, name.find_first_not_of(' '));
                name.erase(name.find_last_not_of(' ') + 1);
                auto [it, fresh] = place.emplace(name, me.entities.size());
                if (fresh) me.entities.push_back({{{"interface", name}}, {}});
                me.entities[it->second].fields.push_back({f, t, c});
                break;
            }
        }
    }
    if (!me.entities.empty()) m.measurements.push_back(std::move(me));
}

void maker::nfs() {
    static const char *const kinds[][3] = {{"NFSCLIV2", "client", "2"},
                                           {"NFSSVRV2", "server", "2"},
                                           {"NFSCLIV3", "client", "3"},
                                           {"NFSSVRV3", "server", "3"}};
    const family *calls = of_tag("NFS").front();
    measurement me{calls->measurement, {}};
    for (const auto &k : kinds) {
        const table *t = rec.find(k[0]);
        if (!t) continue;
        for (size_t c = 0; c < t->columns.size(); c++)
            me.entities.push_back(
                {{{"side", k[1]}, {"version", k[2]}, {"operation", t->columns[c]}},
                 {{calls, t, c}}});
    }
    if (!me.entities.empty()) m.measurements.push_back(std::move(me));
}

// PSI: "cpu_some_avg10" is the family of column "some_avg10" for resource cpu.
void maker::pressure() {
    const table *t = rec.find("PSI");
    if (!t) return;
    std::map<std::string, size_t> place;
    measurement me{"zolt_pressure", {}};
    auto kinds = of_tag("PSI");
    for (size_t c = 0; c < t->columns.size(); c++) {
        const std::string &col = t->columns[c];
        size_t cut = col.find('_');
        if (cut == std::string::npos) continue;
        std::string resource = col.substr(0, cut), kind = col.substr(cut + 1);
        auto f = std::find_if(kinds.begin(), kinds.end(),
                              [&](const family *k) { return kind == k->column; });
        if (f == kinds.end()) continue;
        auto [it, fresh] = place.emplace(resource, me.entities.size());
        if (fresh) me.entities.push_back({{{"resource", resource}}, {}});
        me.entities[it->second].fields.push_back({*f, t, c});
    }
    if (!me.entities.empty()) m.measurements.push_back(std::move(me));
}

void maker::processes() {
    if (rec.top.empty()) return;
    auto fields = of_tag("TOP");
    std::map<int, table *> by_pid;
    std::map<int, std::string> command;
    std::map<int, size_t> rows; // room for each process' rows at once
    for (const auto &r : rec.top) rows[r.pid]++;
    for (const auto &r : rec.top) {
        table *&t = by_pid[r.pid];
        if (!t) {
            t = &m.own.emplace_back();
            command[r.pid] = r.command;
            t->cells.reserve(rows[r.pid] * 10);
        }
        t->add(r.snap, r.values, 10, true);
    }
    measurement &me = add(fields.front()->measurement);
    for (const auto &[pid, t] : by_pid) {
        entity e{{{"pid", std::to_string(pid)}, {"command", command[pid]}}, {}};
        for (size_t c = 0; c < fields.size() && c < 10; c++) e.fields.push_back({fields[c], t, c});
        me.entities.push_back(std::move(e));
    }
}

// One entity per cgroup path, one field per family whose column the header has.
void maker::cgroups() {
    if (rec.cgroups.empty()) return;
    auto fams = of_tag("CGROUP");
    measurement &me = add(fams.front()->measurement);
    for (const auto &[path, t] : rec.cgroups) {
        entity e{{{"cgroup", path}}, {}};
        for (const family *f : fams) {
            auto it = std::find(t.columns.begin(), t.columns.end(), f->column);
            if (it != t.columns.end())
                e.fields.push_back({f, &t, static_cast<size_t>(it - t.columns.begin())});
        }
        me.entities.push_back(std::move(e));
    }
}

bool usable(const field_ref &f, int snap, double &v) {
    v = f.t->at(snap, f.col);
    if (std::isnan(v) || std::isinf(v)) return false;
    switch (f.fam->from) {
    case source::level:
        // A value that could not be read may also come as -0.0 (-1 kB in MB).
        if (std::signbit(v)) return false;
        break;
    case source::share:
        if (v < 0 || v > 100) return false;
        break;
    default: break;
    }
    if (f.fam->scale != 1) {
        // Fifteen digits hold every recorded figure: 70.2 % is 0.702, not 0.7020000000000001.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.15g", v * f.fam->scale);
        v = std::strtod(buf, nullptr);
    }
    return true;
}

std::string om_label(const std::string &s) {
    std::string o;
    for (char c : s) {
        if (c == '\\' || c == '"') o += '\\';
        if (c == '\n') {
            o += "\\n";
            continue;
        }
        o += c;
    }
    return o;
}

std::string om_labels(const export_model &m, const entity &e) {
    std::string o;
    auto one = [&](const std::string &k, const std::string &v) {
        // The first label opens the brace and later ones add a comma, giving {host="a",cpu="0"}.
        // With no label at all the braces are left out.
        o += (o.empty() ? "{" : ",") + k + "=\"" + om_label(v) + "\"";
    };
    if (!m.host.empty()) one("host", m.host);
    for (const auto &[k, v] : e.labels) one(k, v);
    return o.empty() ? o : o + "}";
}

std::string influx_escape(const std::string &s) {
    std::string o;
    for (char c : s) {
        // A bare comma, space or equals sign would end the tag or its value in the line format.
        if (c == ',' || c == ' ' || c == '=' || c == '\\') o += '\\';
        o += c == '\n' ? ' ' : c;
    }
    return o;
}

} // namespace

export_model build_export(const recording &rec) {
    export_model m;
    m.host = rec.value("host");
    m.snaps = rec.snapshots();
    for (int s : m.snaps) m.times.push_back(rec.when(s));
    maker k{rec, m, measured_intervals(rec, m.snaps), snapshot_gaps(rec, m.snaps)};
    k.cpu();
    k.columns("LPAR");
    k.columns("MEM");
    k.columns("HUGEPAGES");
    k.columns("VM");
    k.columns("PROC");
    k.pressure();
    k.entities("DISK", "disk");
    k.entities("DG", "group");
    k.network();
    k.nfs();
    k.entities("JFSFILE", "filesystem");
    k.processes();
    k.cgroups();
    return m;
}

void write_openmetrics(const export_model &m, FILE *out) {
    for (const auto &me : m.measurements) {
        std::vector<const family *> fams;
        for (const auto &e : me.entities)
            for (const auto &f : e.fields)
                if (std::find(fams.begin(), fams.end(), f.fam) == fams.end()) fams.push_back(f.fam);
        for (const family *fam : fams) {
            auto samples = [&](auto &&each) {
                for (const auto &e : me.entities)
                    for (const auto &f : e.fields)
                        if (f.fam == fam)
                            for (size_t i = 0; i < m.snaps.size(); i++) {
                                double v;
                                if (usable(f, m.snaps[i], v) && !each(e, v, m.times[i])) return;
                            }
            };
            bool any = false; // a family with no sample is left out
            samples([&](const entity &, double, double) { return !(any = true); });
            if (!any) continue;
            std::string family = fam->name();
            std::fprintf(out, "# TYPE %s %s\n", family.c_str(), fam->type);
            if (*fam->unit) std::fprintf(out, "# UNIT %s %s\n", family.c_str(), fam->unit);
            std::fprintf(out, "# HELP %s %s\n", family.c_str(), fam->help);
            const entity *last = nullptr;
            std::string head;
            samples([&](const entity &e, double v, double t) {
                if (&e != last) head = family + om_labels(m, e) + " ";
                last = &e;
                std::fprintf(out, "%s%s %s\n", head.c_str(), short_number(v).c_str(),
                             short_number(t).c_str());
                return true;
            });
        }
    }
    std::fputs("# EOF\n", out);
}

void write_influx(const export_model &m, FILE *out) {
    std::string host = m.host.empty() ? "" : ",host=" + influx_escape(m.host);
    // Nanoseconds from the whole seconds and the microseconds: a double holds
    // no nanosecond count of today exactly.
    std::vector<std::string> stamps;
    for (double t : m.times) {
        double whole = std::floor(t);
        long long micro = std::llround((t - whole) * 1e6);
        char buf[48];
        std::snprintf(buf, sizeof buf, "%lld%06lld000",
                      static_cast<long long>(whole) + micro / 1000000, micro % 1000000);
        stamps.push_back(buf);
    }
    for (const auto &me : m.measurements) {
        for (const auto &e : me.entities) {
            std::string key = me.name + host;
            for (const auto &[k, v] : e.labels)
                if (!v.empty()) key += "," + k + "=" + influx_escape(v);
            for (size_t i = 0; i < m.snaps.size(); i++) {
                std::string fields;
                for (const auto &f : e.fields) {
                    double v;
                    if (usable(f, m.snaps[i], v))
                        fields += (fields.empty() ? "" : ",") + std::string(f.fam->field) + "=" +
                                  short_number(v);
                }
                if (!fields.empty())
                    std::fprintf(out, "%s %s %s\n", key.c_str(), fields.c_str(), stamps[i].c_str());
            }
        }
    }
}

} // namespace report
