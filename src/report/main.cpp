// zolt-report FILE.zolt [-o report.html]
// zolt-report --export openmetrics|influx FILE.zolt [-o FILE]
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "report/export.h"
#include "report/html.h"
#include "report/recording.h"

namespace {

// Goes to stdout when help was asked for and to stderr after a bad command line.
const char *usage_text = "usage: zolt-report FILE.zolt [-o report.html]\n"
                         "       zolt-report --export openmetrics|influx FILE.zolt [-o FILE]\n";

// The status 2 sets a bad command line apart from a failed read or write, which ends with 1.
int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

// report.html beside the recording: its name with .zolt replaced.
std::string html_name(const std::string &in) {
    std::string base = in;
    if (base.size() > 5 && base.compare(base.size() - 5, 5, ".zolt") == 0)
        base.resize(base.size() - 5);
    return base + ".html";
}

struct options {
    std::string in, out, export_kind;
};

bool parse(int argc, char **argv, options &o) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if ((a == "-o" || a == "--export") && i + 1 < argc)
            (a == "-o" ? o.out : o.export_kind) = argv[++i];
        else if (a.rfind("--export=", 0) == 0)
            o.export_kind = a.substr(9);
        else if (a.empty() || (a[0] == '-' && a != "-") || !o.in.empty())
            return false;
        else
            o.in = a;
    }
    return !o.in.empty() &&
           (o.export_kind.empty() || o.export_kind == "openmetrics" || o.export_kind == "influx");
}

} // namespace

int main(int argc, char **argv) {
    options o;
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (!parse(argc, argv, o)) return usage();
    report::recording rec;
    bool ok = report::read_recording(o.in.c_str(), rec);
    if (!ok) {
        std::fprintf(stderr, "zolt-report: cannot read %s: %s\n", o.in.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (rec.snapshots().empty()) {
        std::fprintf(stderr,
                     "zolt-report: %s holds no snapshot (%ld lines read): nothing written\n",
                     o.in.c_str(), rec.lines);
        return 1;
    }
    if (o.out.empty() && o.export_kind.empty()) o.out = html_name(o.in);
    FILE *out = o.out.empty() || o.out == "-" ? stdout : std::fopen(o.out.c_str(), "we");
    if (!out) {
        std::fprintf(stderr, "zolt-report: cannot write %s: %s\n", o.out.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (o.export_kind == "openmetrics")
        report::write_openmetrics(report::build_export(rec), out);
    else if (o.export_kind == "influx")
        report::write_influx(report::build_export(rec), out);
    else
        report::write_html(rec, report::build_report(rec), out);
    bool failed = std::ferror(out) != 0;
    if (out != stdout)
        failed = std::fclose(out) != 0 || failed;
    else
        failed = std::fflush(out) != 0 || failed;
    if (failed) {
        std::fprintf(stderr, "zolt-report: writing %s failed\n",
                     o.out.empty() ? "standard output" : o.out.c_str());
        return 1;
    }
    std::string damaged =
        rec.damaged ? "; " + std::to_string(rec.damaged) + " damaged lines skipped" : "";
    std::fprintf(stderr,
                 "zolt-report: %zu snapshots read; %ld lines of no known kind skipped%s%s\n",
                 rec.snapshots().size(), rec.skipped, damaged.c_str(),
                 rec.cut ? "; the last line was cut short" : "");
    if (o.export_kind.empty()) std::fprintf(stderr, "zolt-report: wrote %s\n", o.out.c_str());
    return 0;
}
