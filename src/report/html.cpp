#include "report/html.h"

#include <charconv>
#include <ctime>
#include <limits>

#include "report/assets.h"
#include <cstring>

namespace report {

// The conversion ignores the locale, so the decimal separator is a point, as JSON requires.
std::string short_number(double v) {
    // JSON has no spelling for these, and null keeps the value's place so that later values stay
    // aligned with the time axis.
    if (std::isnan(v) || std::isinf(v)) return "null";
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : "null";
}

std::string json_string(const std::string &s) {
    std::string o = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == '>' ||
                   c == '&') { // nothing can end the script early
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            o += buf;
        } else {
            o += static_cast<char>(c);
        }
    }
    return o + "\"";
}

// Works in one pass without looking at its own output, so an ampersand it adds is not escaped
// again. Single quotes stay as they are, so the result suits element text and double-quoted
// attributes.
std::string html_escape(const std::string &s) {
    std::string o;
    for (char c : s) {
        switch (c) {
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '&': o += "&amp;"; break;
        case '"': o += "&quot;"; break;
        default: o += c;
        }
    }
    return o;
}

std::string base64(const std::vector<unsigned char> &b) {
    static const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string o;
    o.reserve((b.size() + 2) / 3 * 4);
    for (size_t i = 0; i < b.size(); i += 3) {
        unsigned n =
            b[i] << 16 | (i + 1 < b.size() ? b[i + 1] << 8 : 0) | (i + 2 < b.size() ? b[i + 2] : 0);
        o += digits[n >> 18 & 63];
        o += digits[n >> 12 & 63];
        o += i + 1 < b.size() ? digits[n >> 6 & 63] : '=';
        o += i + 2 < b.size() ? digits[n & 63] : '=';
    }
    return o;
}

namespace {

// Writes by length, so a zero byte in the text does not end it. A failed write is not reported
// here; the stream's error flag keeps it for main to test.
void put(FILE *out, const std::string &s) { std::fwrite(s.data(), 1, s.size(), out); }

// The values 1.5, NaN and 2 come out as [1.5,null,2].
void numbers(FILE *out, const std::vector<double> &v) {
    std::fputc('[', out);
    for (size_t i = 0; i < v.size(); i++) {
        if (i) std::fputc(',', out);
        put(out, short_number(v[i]));
    }
    std::fputc(']', out);
}

void chart_json(FILE *out, const chart &c) {
    put(out, "{\"type\":\"chart\",\"id\":" + json_string(c.id) +
                 ",\"section\":" + json_string(c.section) + ",\"title\":" + json_string(c.title) +
                 ",\"unit\":" + json_string(c.unit) + ",\"unitRight\":" +
                 json_string(c.unit_right) + ",\"stacked\":" + (c.stacked ? "true" : "false") +
                 ",\"entity\":" + json_string(c.entity) +
                 ",\"shown\":" + (c.shown ? "true" : "false") + ",\"series\":[");
    for (size_t i = 0; i < c.lines.size(); i++) {
        put(out, std::string(i ? "," : "") + "{\"label\":" + json_string(c.lines[i].label) +
                     ",\"right\":" + (c.lines[i].right ? "true" : "false") +
                     ",\"entity\":" + json_string(c.lines[i].entity) +
                     ",\"shown\":" + (c.lines[i].shown ? "true" : "false") + ",\"data\":");
        numbers(out, c.lines[i].data);
        std::fputc('}', out);
    }
    put(out, "]}");
}

void heat_json(FILE *out, const heat_map &h) {
    put(out, "{\"type\":\"heat\",\"id\":" + json_string(h.id) + ",\"section\":" +
                 json_string(h.section) + ",\"title\":" + json_string(h.title) + ",\"rows\":[");
    for (size_t i = 0; i < h.rows.size(); i++) put(out, (i ? "," : "") + json_string(h.rows[i]));
    put(out, "],\"cells\":\"" + base64(h.cells) + "\"}");
}

void data_json(FILE *out, const report_data &d) {
    put(out, "window.ZOLT_REPORT={\"t\":[");
    for (size_t i = 0; i < d.times.size(); i++) put(out, (i ? "," : "") + short_number(d.times[i]));
    put(out, "],\"starts\":[");
    for (size_t i = 0; i < d.starts.size(); i++)
        put(out, (i ? "," : "") + short_number(d.starts[i]));
    put(out, "],\"zone\":" + (d.zone_known ? std::to_string(d.zone_offset) : std::string("null")) +
                 ",\"items\":[");
    // Charts, heat maps and notes in their places.
    size_t c = 0, h = 0, n = 0;
    bool first = true;
    const int none = std::numeric_limits<int>::max();
    for (;;) {
        int sc = c < d.charts.size() ? d.charts[c].seq : none;
        int sh = h < d.heats.size() ? d.heats[h].seq : none;
        int sn = n < d.notes.size() ? d.notes[n].seq : none;
        if (sc == none && sh == none && sn == none) break;
        if (!first) std::fputc(',', out);
        first = false;
        if (sc <= sh && sc <= sn)
            chart_json(out, d.charts[c++]);
        else if (sh <= sn)
            heat_json(out, d.heats[h++]);
        else {
            put(out, "{\"type\":\"note\",\"section\":" + json_string(d.notes[n].section) +
                         ",\"text\":" + json_string(d.notes[n].text) + "}");
            n++;
        }
    }
    put(out, "],\"pickers\":[");
    for (size_t p = 0; p < d.pickers.size(); p++) {
        const picker &k = d.pickers[p];
        put(out, std::string(p ? "," : "") + "{\"section\":" + json_string(k.section) +
                     ",\"noun\":" + json_string(k.noun) + ",\"entries\":[");
        for (size_t e = 0; e < k.entries.size(); e++)
            put(out, std::string(e ? "," : "") + "{\"name\":" + json_string(k.entries[e].name) +
                         ",\"moved\":" + (k.entries[e].moved ? "true" : "false") +
                         ",\"shown\":" + (k.entries[e].shown ? "true" : "false") + "}");
        put(out, "]}");
    }
    put(out, "]};\n");
}

// The first matching line decides, even if nothing follows its colon. Blanks and tabs around the
// key and before the value are dropped.
std::string cpu_name(const recording &rec) {
    for (const auto &b : rec.bbbp) {
        size_t colon = b.text.find(':');
        if (b.name != "/proc/cpuinfo" || colon == std::string::npos) continue;
        std::string key = b.text.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        if (key != "model name" && key != "cpu") continue;
        size_t from = b.text.find_first_not_of(" \t", colon + 1);
        return from == std::string::npos ? "" : b.text.substr(from);
    }
    return "";
}

std::string kernel_name(const recording &rec) {
    // The value holds the whole rest of its line, commas included, hence the replacement below.
    std::string os = rec.value("OS");
    for (char &ch : os)
        if (ch == ',') ch = ' ';
    return os;
}

// The one time format of the page: 24-hour, in the recording's zone.
std::string time_text(double t, const report_data &d) {
    time_t tt = static_cast<time_t>(std::floor(t + (d.zone_known ? d.zone_offset : 0)));
    struct tm tm;
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string zone_text(const report_data &d) {
    if (!d.zone_known) return "the recording's local time (its zone is not recorded)";
    long m = std::labs(d.zone_offset) / 60;
    char buf[48];
    std::snprintf(buf, sizeof buf, "UTC%c%02ld:%02ld", d.zone_offset < 0 ? '-' : '+', m / 60,
                  m % 60);
    return buf;
}

// The AAA date and time (DD-MON-YYYY, HH:MM.SS) in the page's format.
std::string started(const recording &rec, const report_data &d) {
    std::string hms = rec.value("time");
    for (char &c : hms)
        if (c == '.') c = ':';
    long long t = snapshot_time(hms, rec.value("date"));
    if (t < 0) return rec.value("date") + " " + rec.value("time");
    report_data local = d;
    local.zone_offset = 0; // already the wall clock
    return time_text(static_cast<double>(t), local);
}

void identity(FILE *out, const recording &rec, const report_data &d) {
    std::string cpus = rec.value("cpus");
    if (auto comma = cpus.find(','); comma != std::string::npos) cpus.resize(comma);
    const std::pair<const char *, std::string> rows[] = {
        {"Host", rec.value("host")},
        {"Started", started(rec, d)},
        {"Times", zone_text(d)},
        {"Interval", rec.value("interval").empty() ? "" : rec.value("interval") + " s"},
        {"Snapshots",
         std::to_string(d.snaps.size()) + " recorded of " + rec.value("snapshots") + " asked"},
        {"First and last",
         d.times.empty() ? ""
                         : time_text(d.times.front(), d) + " to " + time_text(d.times.back(), d)},
        {"Run name", rec.value("runname")},
        {"Kernel", kernel_name(rec)},
        {"CPU", cpu_name(rec)},
        {"CPUs", cpus},
        {"Recorded by", rec.value("progname") + " " + rec.value("version")},
        {"Command", rec.value("command")},
    };
    put(out, "<table class=\"identity\">\n");
    // The rows in the page's time zone also carry their UTC form, for the switch.
    report_data utc = d;
    utc.zone_offset = 0;
    for (const auto &[k, v] : rows) {
        std::string key = k;
        if (d.zone_known && (key == "Times" || key == "First and last")) {
            std::string u = key == "Times" ? "UTC"
                                           : time_text(d.times.front(), utc) + " to " +
                                                 time_text(d.times.back(), utc);
            put(out, "<tr><th>" + key + "</th><td data-local=\"" + html_escape(v) +
                         "\" data-utc=\"" + html_escape(u) + "\">" + html_escape(v) +
                         "</td></tr>\n");
            continue;
        }
        put(out, "<tr><th>" + key + "</th><td>" + html_escape(v) + "</td></tr>\n");
    }
    put(out, "</table>\n<p class=\"notes\">" + std::to_string(rec.lines) + " lines read; " +
                 std::to_string(rec.skipped) + " lines of no known kind skipped");
    if (rec.damaged)
        put(out, "; " + std::to_string(rec.damaged) +
                     " damaged lines (a number out of its range) skipped");
    if (rec.cut) put(out, "; the last line was cut short and left out");
    if (rec.interrupted_sleeps)
        put(out, "; " + std::to_string(rec.interrupted_sleeps) + " interrupted sleeps");
    put(out, ".</p>\n");
    if (!rec.errors.empty()) {
        put(out, "<ul class=\"errors\">\n");
        for (const auto &e : rec.errors)
            put(out, "<li>" + html_escape(e.snapshot + ": " + e.text) + "</li>\n");
        put(out, "</ul>\n");
    }
}

// A time in the page's zone, with its UTC form for the switch.
std::string time_cell(double t, const report_data &d) {
    if (std::isnan(t)) return "<td></td>";
    std::string local = html_escape(time_text(t, d));
    if (!d.zone_known) return "<td>" + local + "</td>";
    report_data utc = d;
    utc.zone_offset = 0;
    return "<td data-local=\"" + local + "\" data-utc=\"" + html_escape(time_text(t, utc)) + "\">" +
           local + "</td>";
}

std::string figure(double v) {
    if (std::isnan(v)) return "<td class=\"none\">no value</td>";
    char buf[48];
    std::snprintf(buf, sizeof buf, "<td>%.1f</td>", v);
    return buf;
}

void summary(FILE *out, const report_data &d) {
    if (d.summary.empty()) return;
    put(out,
        "<section class=\"block\" id=\"summary\"><h2>Summary of the run</h2>\n"
        "<table class=\"summary\"><tr><th>Resource</th><th>Measure</th><th>Min</th><th>Mean</th>"
        "<th>95th percentile</th><th>Max</th><th>At</th></tr>\n");
    for (const auto &r : d.summary)
        put(out, "<tr><td>" + html_escape(r.resource) + "</td><td>" + html_escape(r.measure) +
                     "</td>" + figure(r.min) + figure(r.mean) + figure(r.p95) + figure(r.max) +
                     time_cell(r.max_time, d) + "</tr>\n");
    put(out,
        "</table>\n<p class=\"notes\">Over the snapshots with a value; the 95th percentile is the "
        "smallest value that 95 % of them do not exceed.</p>\n");
    if (!d.worst.empty()) {
        put(out, "<h3>Worst moments</h3>\n<table "
                 "class=\"worst\"><tr><th>What</th><th>Value</th><th>At</th></tr>\n");
        for (const auto &w : d.worst)
            put(out, "<tr><td>" + html_escape(w.what) + "</td>" + figure(w.value) +
                         time_cell(w.time, d) + "</tr>\n");
        put(out, "</table>\n");
    }
    put(out, "</section>\n");
}

void processes_table(FILE *out, const report_data &d) {
    if (d.busiest.empty()) return;
    put(out, "<section class=\"block\" id=\"busiest\"><h2>Busiest processes of the run</h2>\n"
             "<table class=\"procs\"><tr><th>PID</th><th>Command</th><th>Summed %CPU</th><th>Peak "
             "%CPU</th>"
             "<th>Snapshots</th><th>Full command line</th></tr>\n");
    for (const auto &p : d.busiest) {
        char sums[64];
        std::snprintf(sums, sizeof sums, "<td>%.1f</td><td>%.1f</td><td>%d</td>", p.cpu_sum,
                      p.cpu_peak, p.seen);
        put(out, "<tr><td>" + std::to_string(p.pid) + "</td><td>" + html_escape(p.command) +
                     "</td>" + sums + "<td class=\"cmd\">" + html_escape(p.full_command) +
                     "</td></tr>\n");
    }
    put(out, "</table></section>\n");
}

void configuration(FILE *out, const recording &rec) {
    if (rec.bbbp.empty()) return;
    put(out, "<details class=\"block\"><summary>System configuration at the start of the "
             "run</summary><pre>");
    std::string last;
    for (const auto &b : rec.bbbp) {
        if (b.name != last) put(out, "\n== " + html_escape(b.name) + "\n");
        last = b.name;
        put(out, html_escape(b.text) + "\n");
    }
    put(out, "</pre></details>\n");
}

} // namespace

void write_html(const recording &rec, const report_data &d, FILE *out) {
    std::string host = rec.value("host");
    put(out, "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
             // Everything the page needs is inside it: forbid every request.
             "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
             "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n"
             "<title>zolt report " +
                 html_escape(host + " " + rec.value("date")) + "</title>\n<style>");
    std::fwrite(uplot_css, 1, uplot_css_size, out);
    put(out, "</style>\n<style>");
    std::fwrite(report_css, 1, report_css_size, out);
    put(out, "</style>\n</head><body>\n<h1>zolt report: " + html_escape(host) + "</h1>\n");
    identity(out, rec, d);
    summary(out, d);
    put(out, "<nav id=\"sections\"></nav>\n<p class=\"options\"><label><input type=\"checkbox\" "
             "id=\"utc\"> "
             "Times in UTC</label></p>\n<div id=\"charts\"></div>\n");
    processes_table(out, d);
    configuration(out, rec);
    put(out, "<script>");
    std::fwrite(uplot_js, 1, uplot_js_size, out);
    put(out, "</script>\n<script>");
    data_json(out, d);
    put(out, "</script>\n<script>");
    std::fwrite(report_js, 1, report_js_size, out);
    put(out, "</script>\n</body></html>\n");
}

} // namespace report
