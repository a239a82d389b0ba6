#include "metrics/sink.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

using report::families;
using report::source;

static size_t index_of(const report::family &fam) {
    return static_cast<size_t>(&fam - families.data());
}

const report::family &metric_sink::family(const char *name) {
    for (const auto &f : families) {
        size_t m = strlen(f.measurement);
        if (strncmp(name, f.measurement, m) == 0 && name[m] == '_' &&
            strcmp(name + m + 1, f.field) == 0)
            return f;
    }
    fprintf(stderr, "zolt: no metric family %s\n", name);
    abort();
}

const report::family &metric_sink::family(const char *tag, const char *column) {
    for (const auto &f : families)
        if (strcmp(f.tag, tag) == 0 && strcmp(f.column, column) == 0) return f;
    fprintf(stderr, "zolt: no metric family of %s %s\n", tag, column);
    abort();
}

void metric_sink::add(const report::family &fam, const metric_labels &labels, double v) {
    if (!std::isfinite(v)) return;
    switch (fam.from) {
    // A level that could not be read may come as -0.0 (-1 KB in MB).
    case source::level:
        if (std::signbit(v)) return;
        break;
    case source::share:
        if (v < 0 || v > 100) return;
        break;
    // A rate below zero is a counter that went back: no figure.
    case source::growth:
    case source::pool_idle:
        if (v < 0) return;
        break;
    default: break;
    }
    if (fam.scale != 1) {
        // Fifteen digits, as the exports take them: 70.2 % is 0.702.
        char buf[32];
        auto put =
            std::to_chars(buf, buf + sizeof buf, v * fam.scale, std::chars_format::general, 15);
        std::from_chars(buf, put.ptr, v);
    }
    if (by_family.empty()) by_family.resize(families.size());
    by_family[index_of(fam)].push_back({labels, v});
    count++;
}

void metric_sink::add_as(const report::family &fam, const metric_labels &labels, const char *fmt,
                         double figure) {
    if (!std::isfinite(figure)) return;
    char buf[64];
    // fmt is one of the writers' literal formats of a double.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = snprintf(buf, sizeof buf, fmt, figure);
#pragma GCC diagnostic pop
    double v = 0;
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return;
    // A width in the format pads with blanks, which from_chars does not take.
    const char *at = buf;
    while (*at == ' ') at++;
    if (std::from_chars(at, buf + n, v).ec != std::errc()) return;
    add(fam, labels, v);
}

const std::vector<metric_sink::sample> &metric_sink::samples(const report::family &fam) const {
    static const std::vector<sample> none;
    return by_family.empty() ? none : by_family[index_of(fam)];
}

size_t metric_sink::size() const { return count; }

void metric_sink::clear() {
    for (auto &s : by_family) s.clear();
    count = 0;
}

std::string metric_label_escape(const std::string &s) {
    std::string o;
    o.reserve(s.size());
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            o += '\\';
            o += static_cast<char>(c);
        } else if (c == '\n') {
            o += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            o += '_';
        } else {
            o += static_cast<char>(c);
        }
    }
    return o;
}

std::string influx_tag_escape(const std::string &s) {
    std::string o;
    o.reserve(s.size());
    for (unsigned char c : s) {
        if (c == ',' || c == ' ' || c == '=' || c == '\\') o += '\\';
        o += c < 0x20 || c == 0x7f ? '_' : static_cast<char>(c);
    }
    return o;
}

std::string metric_number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : "NaN";
}

static std::string label_set(const std::string &host, const metric_labels &labels) {
    std::string o;
    auto one = [&](const std::string &k, const std::string &v) {
        o += o.empty() ? "{" : ",";
        o += k;
        o += "=\"";
        o += metric_label_escape(v);
        o += '"';
    };
    if (!host.empty()) one("host", host);
    for (const auto &[k, v] : labels) one(k, v);
    return o.empty() ? o : o + "}";
}

// Both texts list each family with a sample: its comments, then its samples.
static std::string exposition_text(const std::vector<std::vector<metric_sink::sample>> &by_family,
                                   const std::string &host, bool units) {
    std::string o;
    for (size_t i = 0; i < by_family.size(); i++) {
        if (by_family[i].empty()) continue;
        const report::family &fam = families[i];
        std::string name = fam.name();
        o += "# TYPE " + name + " " + fam.type + "\n";
        if (units && *fam.unit) o += "# UNIT " + name + " " + fam.unit + "\n";
        o += "# HELP " + name + " " + fam.help + "\n";
        for (const auto &s : by_family[i])
            o += name + label_set(host, s.labels) + " " + metric_number(s.value) + "\n";
    }
    return o;
}

std::string metric_sink::openmetrics(const std::string &host) const {
    return exposition_text(by_family, host, true) + "# EOF\n";
}

std::string metric_sink::prometheus(const std::string &host) const {
    return exposition_text(by_family, host, false);
}

std::string metric_sink::influx(const std::string &host, long long secs, long micros) const {
    // One point per measurement and label set, its fields in the table's order.
    struct point {
        const char *measurement;
        const metric_labels *labels;
        std::string fields;
    };
    std::vector<point> points;
    std::unordered_map<std::string, size_t> place;
    std::string key;
    for (size_t i = 0; i < by_family.size(); i++) {
        const report::family &fam = families[i];
        for (const auto &s : by_family[i]) {
            key = fam.measurement;
            for (const auto &[k, v] : s.labels) {
                key += '\0';
                key += k;
                key += '\0';
                key += v;
            }
            auto [it, fresh] = place.emplace(key, points.size());
            if (fresh) points.push_back(point{fam.measurement, &s.labels, {}});
            point &at = points[it->second];
            if (!at.fields.empty()) at.fields += ',';
            at.fields += fam.field;
            at.fields += '=';
            at.fields += metric_number(s.value);
        }
    }
    char stamp[48];
    snprintf(stamp, sizeof stamp, " %lld%06ld000\n", secs, micros);
    std::string tags_host = host.empty() ? "" : ",host=" + influx_tag_escape(host);
    std::string o;
    for (const auto &p : points) {
        o += influx_tag_escape(p.measurement) + tags_host;
        for (const auto &[k, v] : *p.labels)
            if (!v.empty()) o += "," + influx_tag_escape(k) + "=" + influx_tag_escape(v);
        o += " " + p.fields + stamp;
    }
    return o;
}
