// The interface counters of /proc/net/dev, and the matching of each
// interface with its previous reading by name.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/snapshot.h"
#include "kernel/counter.h"
#include "kernel/field_scan.h"
#include "kernel/kernel_file.h"
#include "kernel/proc_cache.h"
#include "kernel/system.h"
#include "stats/network/network.h"

int networks = 0;
int networks_unread = 0;
int net_prev[32];
int net_columns = 0;
int net_start_columns = 0;
bool net_columns_fixed = false;
int net_column[net_column_max];

constexpr size_t name_size = sizeof(net_stat::if_name);

// The name is scanned with the width of its buffer, so no line can write past it.
#if ULONG_MAX > 0xffffffffUL
static_assert(name_size == 136);
#define NET_DEV_FORMAT                                                                             \
    "%135s %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu"
#else
static_assert(name_size == 68);
#define NET_DEV_FORMAT                                                                             \
    "%67s %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu"
#endif

int net_dev_line(char *line, net_stat *rec) {
    strip_spaces(line);
    unsigned long long compressed, multicast;
    // What sscanf with NET_DEV_FORMAT converts, without its cost.
    field_scan f(line);
    if (f.word(if_name(*rec), name_size - 1))
        for (unsigned long long *v :
             {&rec->if_ibytes, &rec->if_ipackets, &rec->if_ierrs, &rec->if_idrop, &rec->if_ififo,
              &rec->if_iframe, &compressed, &multicast, &rec->if_obytes, &rec->if_opackets,
              &rec->if_oerrs, &rec->if_odrop, &rec->if_ofifo, &rec->if_ocolls, &rec->if_ocarrier})
            if (!f.llu(*v)) break;
    int n = f.result();
    if (n != 16) fprintf(stderr, "sscanf wanted 16 returned = %d line=%s\n", n, line);
    return n;
}

// Copies the line at s into buf (at most 1023 characters, the rest of a longer
// line is dropped) and returns the start of the next line.
static const char *take_line(const char *s, char (&buf)[1024]) {
    const char *end = strchr(s, '\n');
    size_t len = end ? static_cast<size_t>(end - s) : strlen(s);
    size_t keep = std::min(len, sizeof(buf) - 1);
    memcpy(buf, s, keep);
    buf[keep] = 0;
    return end ? end + 1 : s + len;
}

// A blank line, or one with nothing before its colon, names no interface.
static bool nameless(const char *line) {
    while (isspace(static_cast<unsigned char>(*line))) line++;
    return *line == 0 || *line == ':';
}

int net_dev_parse(const char *text, net_stat *table, int *unread) {
    char buf[1024];
    *unread = 0;
    const char *s = text;
    for (int heading = 0; heading < 2; heading++) {
        if (!*s) return 0;
        s = take_line(s, buf);
    }
    int n = 0;
    while (*s) {
        s = take_line(s, buf);
        if (nameless(buf)) continue;
        if (n < 32)
            net_dev_line(buf, &table[n++]);
        else
            (*unread)++;
    }
    return n;
}

// Positions of a table in the order of their names, for finding an interface
// by name: built once per reading, then each look-up is a binary search.
struct name_index {
    const net_stat *table;
    int n;
    int pos[32];
};

static void index_build(name_index &ix, const net_stat *table, int n) {
    ix.table = table;
    ix.n = n;
    for (int i = 0; i < n; i++) ix.pos[i] = i;
    std::sort(ix.pos, ix.pos + n,
              [&](int a, int b) { return strcmp(if_name(table[a]), if_name(table[b])) < 0; });
}

static int index_find(const name_index &ix, const char *name) {
    const int *end = ix.pos + ix.n;
    const int *at = std::lower_bound(ix.pos, end, name, [&](int a, const char *s) {
        return strcmp(if_name(ix.table[a]), s) < 0;
    });
    return at != end && strcmp(if_name(ix.table[*at]), name) == 0 ? *at : -1;
}

// Names of the last reading, in its order: the positions that the peaks and,
// when that reading was the previous pass's, the records of q follow.
static char last_names[32][name_size];
static int last_count = 0;
static char column_names[net_column_max][name_size];
static bool read_good = false;

// Only a reading that found the file is matched.
static void net_match() {
    static name_index ix;
    index_build(ix, p->ifnets, networks);
    std::fill(net_prev, net_prev + 32, -1);
    for (int j = 0; j < last_count; j++) {
        int i = index_find(ix, last_names[j]);
        if (i >= 0) net_prev[i] = j;
    }
    for (int k = 0; k < net_columns; k++) net_column[k] = index_find(ix, column_names[k]);
    for (int i = 0; i < networks; i++) memcpy(last_names[i], p->ifnets[i].if_name, name_size);
    last_count = networks;
    read_good = true;
}

static kernel_file net_file("/proc/net/dev");

void proc_net() {
    if (net_file.read() != kread::ok) {
        networks = 0;
        networks_unread = 0;
        return;
    }
    networks = net_dev_parse(net_file.text(), p->ifnets, &networks_unread);
    net_match();
}

int net_add_column(int i) {
    if (net_columns >= net_column_max) return -1;
    int k = net_columns++;
    memcpy(column_names[k], p->ifnets[i].if_name, name_size);
    net_column[k] = i;
    return k;
}

bool proc_net_good() {
    read_good = false;
    proc_net();
    return read_good;
}

void net_fix_columns() {
    net_columns_fixed = true;
    net_columns = net_start_columns = last_count;
    for (int k = 0; k < net_columns; k++) {
        memcpy(column_names[k], last_names[k], name_size);
        net_column[k] = k;
    }
}

const char *net_column_name(int k) { return column_names[k]; }

void net_reset() {
    net_file.close();
    networks = networks_unread = 0;
    last_count = net_columns = net_start_columns = 0;
    net_columns_fixed = false;
    std::fill(net_prev, net_prev + 32, -1);
}

float net_rate(unsigned long long now, unsigned long long before, double elapsed) {
    now = counter_unwrapped(now, before);
    if (now < before || elapsed <= 0) return 0.0f;
    return static_cast<float>(static_cast<double>(now - before) / elapsed);
}

static float per_packet(float bytes, float packets) {
    return bytes == 0.0f || packets == 0.0f ? 0.0f : bytes / packets;
}

net_figures net_figures_of(const net_stat &now, const net_stat *before, double elapsed) {
    if (!before) return {};
    float in = net_rate(now.if_ibytes, before->if_ibytes, elapsed);
    float out = net_rate(now.if_obytes, before->if_obytes, elapsed);
    net_figures f;
    f.read = static_cast<double>(in) * (1.0 / 1024.0);
    f.write = static_cast<double>(out) * (1.0 / 1024.0);
    f.packin = net_rate(now.if_ipackets, before->if_ipackets, elapsed);
    f.packout = net_rate(now.if_opackets, before->if_opackets, elapsed);
    f.insize = per_packet(in, f.packin);
    f.outsize = per_packet(out, f.packout);
    return f;
}
