#include "report/export.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "report/html.h"

namespace report {

namespace {

std::string lower_name(const std::string &s) {
    std::string o;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z')
            o += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
            o += c;
        else if (!o.empty() && o.back() != '_')
            o += '_';
    }
    while (!o.empty() && o.back() == '_') o.pop_back();
    if (!o.empty() && o[0] >= '0' && o[0] <= '9') o = "_" + o;
    return o;
}

struct maker {
    const recording &rec;
    export_model &m;

    measurement &add(const std::string &name) {
        m.measurements.push_back({name, {}});
        return m.measurements.back();
    }

    // A table whose columns are statistics: one field per column.
    void columns(const std::string &tag, const std::string &name, const std::string &suffix,
                 bool negative_missing, const std::vector<std::string> &left_out = {}) {
        const table *t = rec.find(tag);
        if (!t) return;
        entity e;
        for (size_t c = 0; c < t->columns.size(); c++)
            if (std::find(left_out.begin(), left_out.end(), t->columns[c]) == left_out.end())
                e.fields.push_back({lower_name(t->columns[c]) + suffix, t, c, false, false, negative_missing});
        add(name).entities.push_back(std::move(e));
    }

    void cpu();
    void entities(const std::string &name, const std::string &label, const std::vector<std::pair<const char *, const char *>> &kinds);
    void network();
    void nfs();
    void processes();
};

std::vector<std::pair<int, const table *>> numbered(const recording &rec, const std::string &prefix) {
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

void maker::cpu() {
    static const char *const shares[] = {"user_percent", "sys_percent", "wait_percent", "idle_percent"};
    auto cpus = numbered(rec, "CPU");
    const table *all = rec.find("CPU_ALL");
    if (all || !cpus.empty()) {
        measurement &me = add("zolt_cpu");
        auto one = [&](const std::string &label, const table *t) {
            entity e{{{"cpu", label}}, {}};
            for (size_t c = 0; c < 4; c++) e.fields.push_back({shares[c], t, c, false, true});
            me.entities.push_back(std::move(e));
        };
        if (all) one("all", all);
        for (const auto &[n, t] : cpus) one(std::to_string(n), t);
    }
    auto ticks = numbered(rec, "CPUTICKS");
    const table *tall = rec.find("CPUTICKS_ALL");
    if (!tall && ticks.empty()) return;
    measurement &me = add("zolt_cpu_ticks");
    auto one = [&](const std::string &label, const table *t) {
        entity e{{{"cpu", label}}, {}};
        for (size_t c = 0; c < t->columns.size(); c++) e.fields.push_back({lower_name(t->columns[c]), t, c, true});
        me.entities.push_back(std::move(e));
    };
    if (tall) one("all", tall);
    for (const auto &[n, t] : ticks) one(std::to_string(n), t);
}

// Tables of the same kind of entity (disks, disk groups): one field per table,
// one entity per column.
void maker::entities(const std::string &name, const std::string &label,
                     const std::vector<std::pair<const char *, const char *>> &kinds) {
    std::map<std::string, size_t> place;
    measurement me{name, {}};
    for (const auto &[tag, field] : kinds) {
        const table *t = rec.find(tag);
        if (!t) continue;
        std::vector<std::string> seen; // a name the table holds twice (a mount over a mount) counts once
        for (size_t c = 0; c < t->columns.size(); c++) {
            if (std::find(seen.begin(), seen.end(), t->columns[c]) != seen.end()) continue;
            seen.push_back(t->columns[c]);
            auto [it, fresh] = place.emplace(t->columns[c], me.entities.size());
            if (fresh) me.entities.push_back({{{label, t->columns[c]}}, {}});
            bool percent = std::string(field).find("percent") != std::string::npos;
            me.entities[it->second].fields.push_back({field, t, c, false, percent});
        }
    }
    if (!me.entities.empty()) m.measurements.push_back(std::move(me));
}

void maker::network() {
    static const std::pair<const char *, const char *> kinds[] = {
        {"-read-KB/s", "read_kb_per_second"}, {"-write-KB/s", "write_kb_per_second"},
        {"-read/s", "read_packets_per_second"}, {"-write/s", "write_packets_per_second"}};
    std::map<std::string, size_t> place;
    measurement me{"zolt_net", {}};
    for (const char *tag : {"NET", "NETPACKET"}) {
        const table *t = rec.find(tag);
        if (!t) continue;
        for (size_t c = 0; c < t->columns.size(); c++) {
            const std::string &col = t->columns[c];
            for (const auto &[suffix, field] : kinds) {
                size_t len = std::strlen(suffix);
                if (col.size() <= len || col.compare(col.size() - len, len, suffix) != 0) continue;
                std::string name = col.substr(0, col.size() - len);
                name.erase(0, name.find_first_not_of(' '));
                name.erase(name.find_last_not_of(' ') + 1);
                auto [it, fresh] = place.emplace(name, me.entities.size());
                if (fresh) me.entities.push_back({{{"interface", name}}, {}});
                me.entities[it->second].fields.push_back({field, t, c});
                break;
            }
        }
    }
    if (!me.entities.empty()) m.measurements.push_back(std::move(me));
}

void maker::nfs() {
    static const char *const kinds[][3] = {
        {"NFSCLIV2", "client", "2"}, {"NFSSVRV2", "server", "2"}, {"NFSCLIV3", "client", "3"}, {"NFSSVRV3", "server", "3"}};
    measurement me{"zolt_nfs", {}};
    for (const auto &k : kinds) {
        const table *t = rec.find(k[0]);
        if (!t) continue;
        for (size_t c = 0; c < t->columns.size(); c++)
            me.entities.push_back({{{"side", k[1]}, {"version", k[2]}, {"operation", t->columns[c]}},
                                   {{"calls_per_second", t, c}}});
    }
    if (!me.entities.empty()) m.measurements.push_back(std::move(me));
}

void maker::processes() {
    static const char *const fields[] = {"cpu_percent", "usr_percent", "sys_percent", "size_kb",
                                         "resident_kb", "text_kb",     "data_kb",     "shared_lib_kb",
                                         "minor_faults_per_second",    "major_faults_per_second"};
    if (rec.top.empty()) return;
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
    measurement &me = add("zolt_process");
    for (const auto &[pid, t] : by_pid) {
        entity e{{{"pid", std::to_string(pid)}, {"command", command[pid]}}, {}};
        for (size_t c = 0; c < 10; c++) e.fields.push_back({fields[c], t, c});
        me.entities.push_back(std::move(e));
    }
}

bool usable(const field_ref &f, int snap, double &v) {
    v = f.t->at(snap, f.col);
    if (std::isnan(v) || std::isinf(v)) return false;
    // A value that could not be read may also come as -0.0 (-1 kB in MB).
    if (f.negative_missing && std::signbit(v)) return false;
    return !f.percent || (v >= 0 && v <= 100);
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
        o += (o.empty() ? "{" : ",") + k + "=\"" + om_label(v) + "\"";
    };
    if (!m.host.empty()) one("host", m.host);
    for (const auto &[k, v] : e.labels) one(k, v);
    return o.empty() ? o : o + "}";
}

std::string influx_escape(const std::string &s) {
    std::string o;
    for (char c : s) {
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
    for (int s : m.snaps)
        m.times.push_back(rec.when(s));
    maker k{rec, m};
    k.cpu();
    // None of these is below zero when it was read: -1 and -999 (and the
    // partition's -999 divided by 100) stand for values that could not be.
    k.columns("LPAR", "zolt_lpar", "", true);
    k.columns("MEM", "zolt_mem", "_mb", true, {"bigfree"});
    k.columns("HUGEPAGES", "zolt_hugepages", "", true);
    k.columns("VM", "zolt_vm", "", true);
    // The kernel section leaves most of its columns unmeasured.
    k.columns("PROC", "zolt_proc", "", true, {"Swap-in", "syscall", "read", "write", "exec", "sem", "msg"});
    k.entities("zolt_disk", "disk",
               {{"DISKBUSY", "busy_percent"}, {"DISKREAD", "read_kb_per_second"}, {"DISKWRITE", "write_kb_per_second"},
                {"DISKXFER", "transfers_per_second"}, {"DISKBSIZE", "block_size_kb"}});
    k.entities("zolt_disk_group", "group",
               {{"DGBUSY", "busy_percent"}, {"DGREAD", "read_kb_per_second"}, {"DGWRITE", "write_kb_per_second"},
                {"DGSIZE", "block_size_kb"}, {"DGXFER", "transfers_per_second"}});
    k.network();
    k.nfs();
    k.entities("zolt_filesystem", "filesystem", {{"JFSFILE", "used_percent"}});
    k.processes();
    return m;
}

void write_openmetrics(const export_model &m, FILE *out) {
    for (const auto &me : m.measurements) {
        std::vector<std::pair<std::string, bool>> families; // field name, counter
        for (const auto &e : me.entities)
            for (const auto &f : e.fields)
                if (std::find(families.begin(), families.end(), std::make_pair(f.name, f.counter)) == families.end())
                    families.emplace_back(f.name, f.counter);
        for (const auto &name_counter : families) {
            // A plain name, not a structured binding: lambdas take it on every compiler.
            const std::string &field = name_counter.first;
            const bool counter = name_counter.second;
            auto samples = [&](auto &&each) {
                for (const auto &e : me.entities)
                    for (const auto &f : e.fields)
                        if (f.name == field)
                            for (size_t i = 0; i < m.snaps.size(); i++) {
                                double v;
                                if (usable(f, m.snaps[i], v) && !each(e, v, m.times[i])) return;
                            }
            };
            bool any = false; // a family with no sample is left out
            samples([&](const entity &, double, double) { return !(any = true); });
            if (!any) continue;
            std::string family = me.name + "_" + field;
            std::fprintf(out, "# TYPE %s %s\n", family.c_str(), counter ? "counter" : "gauge");
            std::string sample = family + (counter ? "_total" : "");
            const entity *last = nullptr;
            std::string head;
            samples([&](const entity &e, double v, double t) {
                if (&e != last) head = sample + om_labels(m, e) + " ";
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
                    if (usable(f, m.snaps[i], v)) fields += (fields.empty() ? "" : ",") + f.name + "=" + short_number(v);
                }
                if (!fields.empty())
                    std::fprintf(out, "%s %s %s\n", key.c_str(), fields.c_str(), stamps[i].c_str());
            }
        }
    }
}

} // namespace report
