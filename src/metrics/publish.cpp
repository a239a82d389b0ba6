#include "metrics/publish.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "metrics/latest.h"
#include "metrics/sink.h"

// A dump that cannot be written is said once; the run goes on without it.
static void dump(const std::string &text, int pass, const char *kind) {
    static bool broken = false;
    const char *dir = getenv("ZOLT_METRICS_DUMP");
    if (!dir || !*dir || broken) return;
    std::string path = std::string(dir) + "/" + std::to_string(pass) + "." + kind;
    FILE *f = fopen(path.c_str(), "w");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    int err = errno;
    if (f && fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        fprintf(stderr, "zolt: cannot write the metrics dump %s: %s\n", path.c_str(),
                strerror(err));
        broken = true;
    }
}

void metrics_pass_end(const metric_sink &out, int pass, const struct timeval &now) {
    exposition e;
    e.pass = pass;
    e.time = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1e6;
    e.openmetrics = out.openmetrics(cfg.hostname);
    e.prometheus = out.prometheus(cfg.hostname);
    e.influx = out.influx(cfg.hostname, static_cast<long long>(now.tv_sec),
                          static_cast<long>(now.tv_usec));
    dump(e.openmetrics, pass, "om");
    dump(e.prometheus, pass, "prom");
    dump(e.influx, pass, "influx");
    metrics_publish(std::move(e));
}

void metrics_dump_setup() {
    const char *dir = getenv("ZOLT_METRICS_DUMP");
    if (dir && *dir) want_metrics();
}
