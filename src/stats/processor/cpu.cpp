/*
 * Turns the cached text of /proc/stat, /proc/uptime and /proc/loadavg into the tick counts and
 * kernel counters of the current snapshot p. cpu_count sets the number of CPUs, and proc_cpu uses
 * it both for how many records to fill and for where the counter lines begin. The first proc_cpu
 * also settles the value count and the line positions, which then hold until proc_cpu_reset.
 * proc_cpu and proc_kernel only parse, so the caller has to refresh the cache before them.
 */
#include "stats/processor/cpu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/snapshot.h"
#include "kernel/proc_cache.h"

int cpus = 1;
int max_cpus = 1;
int stat8 = 0;

static int proc_cpu_first_time = 1;
static stat_positions positions;

int count_cpu_lines(const char *const *line, int lines) {
    int n = 0;
    for (int i = 1; i < lines && strncmp(line[i], "cpu", 3) == 0; i++) n = i;
    return n;
}

int parse_cpu_values(const char *line, long long v[8]) {
    const char *s = line;
    while (*s && *s != ' ') s++; // the label: cpu, cpu0, cpu127, ...
    int n = 0;
    while (n < 8) {
        char *end;
        long long x = strtoll(s, &end, 10);
        // Nothing converted means the end of the line or text that is no number; without this the
        // loop would not advance.
        if (end == s) break;
        v[n++] = x;
        s = end;
    }
    return n;
}

void parse_cpu_line(const char *line, int nvalues, cpu_stat *c) {
    long long v[8] = {};
    long long got[8] = {};
    int n = parse_cpu_values(line, got);
    // Anything but 8 takes the first four values only, and wait, irq, softirq and steal stay 0.
    int take = nvalues == 8 ? 8 : 4;
    for (int i = 0; i < take && i < n; i++) v[i] = got[i];
    // Summed as the kernel's unsigned counters: wrapping, never overflowing.
    c->user = static_cast<long long>(static_cast<unsigned long long>(v[0]) +
                                     static_cast<unsigned long long>(v[1]));
    // Nice ticks are already in user: values 100 and 5 give user 105 and nice 5, so a sum of both
    // counts them twice.
    c->nice = v[1];
    c->sys = v[2];
    c->idle = v[3];
    c->wait = v[4];
    c->irq = v[5];
    c->softirq = v[6];
    c->steal = v[7];
}

void find_stat_positions(const char *const *line, int lines, int k, stat_positions *pos) {
    // Older kernels put a page line (and a swap line) after the CPU lines.
    bool page = k + 1 <= lines && strncmp(line[k + 1], "page", 4) == 0;
    pos->intr_line = k + (page ? 3 : 1);
    pos->ctxt_line = k + (page ? 5 : 2);
    pos->btime_line = pos->ctxt_line + 1;
    pos->proc_line = pos->ctxt_line + 2;
    pos->run_line = pos->ctxt_line + 3;
    pos->block_line = pos->ctxt_line + 4;
}

// A counter line is its key at the very start of the line and a number.
static long long key_value(const char *line, const char *key) {
    size_t len = strlen(key);
    if (strncmp(line, key, len) != 0) return -1;
    char *end;
    long long v = strtoll(line + len, &end, 10);
    // A key with no number after it gives -1 as well, which keeps it apart from a real count of 0.
    return end == line + len ? -1 : v;
}

void parse_stat_counters(const char *const *line, int lines, const stat_positions &pos,
                         cpu_stat *t) {
    struct {
        int at;
        const char *key;
        long long *to;
    } const keys[] = {
        {pos.intr_line, "intr", &t->intr},        {pos.ctxt_line, "ctxt", &t->ctxt},
        {pos.btime_line, "btime", &t->btime},     {pos.proc_line, "processes", &t->procs},
        {pos.run_line, "procs_running", &t->running},
        {pos.block_line, "procs_blocked", &t->blocked},
    };
    for (auto &k : keys) *k.to = k.at <= lines ? key_value(line[k.at], k.key) : -1;
}

void parse_uptime(const char *line, cpu_stat *t) {
    t->uptime = static_cast<float>(atof(line));
    const char *blank = strchr(line, ' ');
    t->idletime = blank ? static_cast<float>(atof(blank + 1)) : 0.0f;
}

// Values that do not convert keep what the snapshot held before.
void parse_loadavg(const char *line, cpu_stat *t) {
    sscanf(line, "%f %f %f", &t->mins1, &t->mins5, &t->mins15);
}

static const char *const *stat_lines() { return proc[P_STAT].line.data(); }

void cpu_count() {
    proc_read(P_STAT);
    const proc_file &f = proc[P_STAT];
    if (f.lines > 1) {
        int n = count_cpu_lines(stat_lines(), f.lines);
        // A reading without per-CPU lines leaves the earlier count in place.
        if (n > 0) cpus = max_cpus = n;
    }
}

void proc_cpu() {
    // A file that could not be read parses as empty text: zeros and -1.
    const proc_file &f = proc[P_STAT];
    if (proc_cpu_first_time) {
        long long v[8];
        stat8 = parse_cpu_values(f.at(0), v);
        proc_cpu_first_time = 0;
    }
    parse_cpu_line(f.at(0), stat8, &p->cpu_total);
    for (int i = 0; i < cpus; i++) {
        // parse_cpu_line sets the tick fields only, so the rest is cleared here.
        p->cpuN[i] = cpu_stat{};
        parse_cpu_line(f.at(i + 1), stat8, &p->cpuN[i]);
    }
    // Zero means not searched yet: a position found is at least k + 1.
    if (positions.intr_line == 0) find_stat_positions(stat_lines(), f.lines, cpus, &positions);
    parse_stat_counters(stat_lines(), f.lines, positions, &p->cpu_total);
}

void proc_kernel() {
    p->cpu_total.uptime = p->cpu_total.idletime = 0;
    parse_uptime(proc[P_UPTIME].at(0), &p->cpu_total);
    parse_loadavg(proc[P_LOADAVG].at(0), &p->cpu_total);
}

void proc_cpu_reset() {
    proc_cpu_first_time = 1;
    positions = stat_positions();
    cpus = max_cpus = 1;
    stat8 = 0;
}
