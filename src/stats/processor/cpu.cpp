#include "stats/processor/cpu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/snapshot.h"
#include "kernel/field_scan.h"
#include "kernel/proc_cache.h"

int cpus = 1;
int max_cpus = 1;
int stat8 = 0;

static int proc_cpu_first_time = 1;
// The slot of each CPU label of the first reading, -1 for labels it lacked.
// Kernels number their CPUs far below the limit of cpu_label.
static std::vector<int> slot_of_label;

int count_cpu_lines(const char *const *line, int lines) {
    int n = 0;
    for (int i = 1; i < lines && strncmp(line[i], "cpu", 3) == 0; i++) n = i;
    return n;
}

int parse_cpu_values(const char *line, long long v[8]) {
    const char *s = line;
    while (*s && *s != ' ') s++; // the label: cpu, cpu0, cpu127, ...
    // strtoll's conversion, number by number, without its cost.
    field_scan f(s);
    int n = 0;
    while (n < 8 && f.lld(v[n])) n++;
    return n;
}

void parse_cpu_line(const char *line, int nvalues, cpu_stat *c) {
    long long v[8] = {};
    long long got[8] = {};
    int n = parse_cpu_values(line, got);
    // Anything but 8 takes the first four values only, and wait, irq, softirq and steal stay 0.
    int take = nvalues == 8 ? 8 : 4;
    for (int i = 0; i < take && i < n; i++) v[i] = got[i];
    // Summed as the unsigned counters they are: wrapping is defined, overflow is not.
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

// A counter line is its key at the very start of the line, a blank, and a number.
static bool key_value(const char *line, const char *key, long long *v) {
    size_t len = strlen(key);
    if (strncmp(line, key, len) != 0 || line[len] != ' ') return false;
    char *end;
    long long x = strtoll(line + len, &end, 10);
    if (end == line + len) return false;
    *v = x;
    return true;
}

void parse_stat_counters(const char *const *line, int lines, cpu_stat *t) {
    struct {
        const char *key;
        long long *to;
    } const keys[] = {
        {"intr", &t->intr},
        {"ctxt", &t->ctxt},
        {"btime", &t->btime},
        {"processes", &t->procs},
        {"procs_running", &t->running},
        {"procs_blocked", &t->blocked},
    };
    bool found[6] = {};
    for (auto &k : keys) *k.to = -1;
    // One walk over the lines; the first line of a key wins.
    for (int i = 0; i < lines; i++) {
        if (line[i][0] == 'c' && line[i][1] == 'p') continue; // the CPU lines
        for (int k = 0; k < 6; k++)
            if (!found[k] && key_value(line[i], keys[k].key, keys[k].to)) found[k] = true;
    }
}

int cpu_label(const char *line) {
    if (strncmp(line, "cpu", 3) != 0 || line[3] < '0' || line[3] > '9') return -1;
    char *end;
    long n = strtol(line + 3, &end, 10);
    if ((*end != ' ' && *end != '\0') || n > 0xffff) return -1;
    return static_cast<int>(n);
}

void mark_absent(cpu_stat *c) {
    *c = cpu_stat{};
    c->user = c->sys = c->wait = c->idle = -1;
    c->irq = c->softirq = c->steal = c->nice = -1;
}

bool is_absent(const cpu_stat &c) { return c.user < 0 || c.idle < 0; }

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

static void number_slots(const char *const *line, int n) {
    int top = -1;
    for (int i = 1; i <= n; i++) top = std::max(top, cpu_label(line[i]));
    slot_of_label.assign(static_cast<size_t>(top) + 1, -1); // top is -1 at the least
    for (int i = 1; i <= n; i++) {
        int id = cpu_label(line[i]);
        if (id >= 0 && slot_of_label[id] < 0) slot_of_label[id] = i - 1;
    }
}

// Each slot from the line of its label, wherever it stands now; a slot whose
// CPU is offline is absent for this reading.
static void parse_cpu_slots(const proc_file &f) {
    for (int i = 0; i < cpus; i++) mark_absent(&p->cpuN[i]);
    int known = static_cast<int>(slot_of_label.size());
    for (int l = 1; l < f.lines && strncmp(f.at(l), "cpu", 3) == 0; l++) {
        int id = cpu_label(f.at(l));
        int slot = id >= 0 && id < known ? slot_of_label[id] : -1;
        if (slot < 0 || slot >= cpus || !is_absent(p->cpuN[slot])) continue;
        p->cpuN[slot] = cpu_stat{};
        parse_cpu_line(f.at(l), stat8, &p->cpuN[slot]);
    }
}

void cpu_count() {
    proc_read(P_STAT);
    const proc_file &f = proc[P_STAT];
    if (f.lines > 1) {
        int n = count_cpu_lines(stat_lines(), f.lines);
        if (n > 0) cpus = max_cpus = n;
        number_slots(stat_lines(), n);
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
    parse_cpu_slots(f);
    parse_stat_counters(stat_lines(), f.lines, &p->cpu_total);
}

void proc_kernel() {
    p->cpu_total.uptime = p->cpu_total.idletime = 0;
    parse_uptime(proc[P_UPTIME].at(0), &p->cpu_total);
    parse_loadavg(proc[P_LOADAVG].at(0), &p->cpu_total);
}

void proc_cpu_reset() {
    proc_cpu_first_time = 1;
    slot_of_label.clear();
    cpus = max_cpus = 1;
    stat8 = 0;
}
