#include "record/rrd_names.h"

#include <cstdio>

#include "core/settings.h"
#include "record/record.h"

void rrd_ds_name(char *out, size_t size, const char *device, int column, const char *suffix) {
    char base[13];
    size_t n = 0;
    for (; device[n] && n < sizeof(base) - 1; n++) {
        char ch = device[n];
        bool word = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '_';
        base[n] = word ? ch : '_';
    }
    base[n] = 0;
    snprintf(out, size, "%s_%d%s", base, column, suffix);
}

int rrd_heartbeat() { return cfg.seconds > 1 ? 2 * cfg.seconds : 2; }

void rrd_add_sources(const char *rrd, std::initializer_list<const char *> sources) {
    if (!cfg.show_rrd) return;
    fprintf(fp, "rrdtool tune %s.rrd", rrd);
    for (const char *ds : sources) fprintf(fp, " DS:%s:GAUGE:%d:U:U", ds, rrd_heartbeat());
    fputc('\n', fp);
}
