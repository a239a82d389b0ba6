// Disk counters from /proc/diskstats, /proc/partitions or the disk_io line
// of /proc/stat, whichever the kernel offers.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/field_scan.h"
#include "kernel/kernel_file.h"
#include "kernel/proc_cache.h"
#include "kernel/system.h"
#include "stats/storage/disk_index.h"
#include "stats/storage/storage.h"

int disks = 0;
int disk_mode = 0;

static kernel_file diskstats_file("/proc/diskstats");
static kernel_file partitions_file("/proc/partitions");

void disk_derive(dsk_stat &d) {
    d.dk_rkb /= 2;
    d.dk_wkb /= 2;
    d.dk_bsize = d.dk_xfers ? (d.dk_rkb + d.dk_wkb) / d.dk_xfers * 1024 : 0;
}

// Whole names too long for dk_name, each kept once for the run; entries
// point at them, so the tables stay plain structs that copy as they are.
// A machine has a handful of such names; the bound keeps a flood of made-up
// ones from growing the set for ever (they then go by their cut names).
static const char *whole_name(const char *s, size_t len) {
    static std::set<std::string, std::less<>> names;
    std::string_view v(s, len);
    auto it = names.find(v);
    if (it == names.end()) {
        if (names.size() >= 65536) return nullptr;
        it = names.emplace(v).first;
    }
    return it->c_str();
}

// The name field of a line: at most 31 characters are kept, and the scan of
// the counters goes on after the whole name.
static const char *scan_name(const char *s, dsk_stat &d) {
    while (*s == ' ' || *s == '\t') s++;
    size_t len = strcspn(s, " \t\n");
    size_t keep = len < 31 ? len : 31;
    memcpy(d.dk_name, s, keep);
    d.dk_name[keep] = 0;
    d.dk_kname = len > keep ? whole_name(s, len) : nullptr;
    return s + len;
}

int diskstats_line(const char *line, dsk_stat &d) {
    d = dsk_stat{};
    // "%d %d%n", then the name, then "%llu" eleven times.
    field_scan numbers(line);
    if (!(numbers.d(d.dk_major) && numbers.d(d.dk_minor))) return numbers.result();
    const char *rest = scan_name(numbers.at(), d);
    if (!d.dk_name[0]) return 2;
    field_scan counters(rest);
    for (unsigned long long *v :
         {&d.dk_reads, &d.dk_rmerge, &d.dk_rkb, &d.dk_rmsec, &d.dk_writes, &d.dk_wmerge, &d.dk_wkb,
          &d.dk_wmsec, &d.dk_inflight, &d.dk_time, &d.dk_11})
        counters.llu(*v);
    int n = counters.result();
    n = n < 0 ? 3 : n + 3;
    if (n == 7) {
        // The short form of older kernels: reads, sectors read, writes,
        // sectors written.
        unsigned long long rsect = d.dk_rmerge, writes = d.dk_rkb, wsect = d.dk_rmsec;
        d.dk_rkb = rsect;
        d.dk_writes = writes;
        d.dk_wkb = wsect;
        d.dk_rmerge = d.dk_rmsec = 0;
        d.dk_partition = 1;
    }
    d.dk_xfers = d.dk_reads + d.dk_writes;
    disk_derive(d);
    d.dk_io_ms = d.dk_time;
    d.dk_time /= 10;
    return n;
}

int diskstats_read(std::string_view text, dsk_stat *table, int max) {
    text_lines in(text);
    char line[1024];
    int i = 0;
    while (i < max && in.next(line, sizeof(line))) {
        int n = diskstats_line(line, table[i]);
        if (n != 7 && n != 14)
            fprintf(stderr, "disk sscanf wanted 14 but returned=%d line=%s\n", n, line);
        // A device never used is not listed: the next line takes its slot.
        if (table[i].dk_reads != 0 || table[i].dk_writes != 0) i++;
    }
    return i;
}

void partitions_line(char *line, dsk_stat &d) {
    d = dsk_stat{};
    strip_spaces(line);
    int pos = 0;
    if (sscanf(line, "%d %d %llu%n", &d.dk_major, &d.dk_minor, &d.dk_blocks, &pos) == 3) {
        const char *rest = scan_name(line + pos, d);
        sscanf(rest, "%llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &d.dk_reads,
               &d.dk_rmerge, &d.dk_rkb, &d.dk_rmsec, &d.dk_writes, &d.dk_wmerge, &d.dk_wkb,
               &d.dk_wmsec, &d.dk_inflight, &d.dk_use, &d.dk_aveq);
    }
    d.dk_time = 0; // this source has no busy time
    d.dk_xfers = d.dk_reads + d.dk_writes;
    disk_derive(d);
}

int partitions_read(std::string_view text, dsk_stat *table, int max) {
    text_lines in(text);
    char line[1024];
    if (!in.next(line, sizeof(line)) || !in.next(line, sizeof(line)) || max < 1) return 0;
    int i = 0;
    while (i < max && in.next(line, sizeof(line))) partitions_line(line, table[i++]);
    return i;
}

char *proc_find_sb(char *p) {
    for (; *p; p++)
        if (p[0] == ' ' && p[1] == '(') return p;
    return nullptr;
}

int disk_io_parse(char *line, dsk_stat *table, int max) {
    int n = 0;
    for (size_t k = 8; k < strlen(line); k++)
        if (line[k] == ':') n++;
    if (n > max) n = max;
    char *s = line;
    for (int i = 0; i < n; i++) {
        char *sb = proc_find_sb(s);
        if (!sb) return i;
        dsk_stat &d = table[i];
        d = dsk_stat{};
        long long reads, rblk, writes, wblk;
        if (sscanf(sb, " (%d,%d):(%lld,%lld,%lld,%lld,%lld", &d.dk_major, &d.dk_minor, &d.dk_noinfo,
                   &reads, &rblk, &writes, &wblk) != 7)
            return -1;
        d.dk_reads = static_cast<unsigned long long>(reads);
        d.dk_rkb = static_cast<unsigned long long>(rblk);
        d.dk_writes = static_cast<unsigned long long>(writes);
        d.dk_wkb = static_cast<unsigned long long>(wblk);
        d.dk_xfers = static_cast<unsigned long long>(d.dk_noinfo);
        disk_derive(d);
        // No busy time in this source: half the transfers stand in for it.
        d.dk_time = (d.dk_reads + d.dk_writes) / 2;
        snprintf(d.dk_name, sizeof(d.dk_name), "dev-%d-%d", d.dk_major, d.dk_minor);
        s = sb + 1;
    }
    return n;
}

static int table_room() { return cfg.diskmax > 0 ? cfg.diskmax : 0; }

// The disks of a table file; none while it cannot be read.
static void read_disk_file(kernel_file &f, int (*read)(std::string_view, dsk_stat *, int)) {
    disks = f.read() == kread::ok ? read(f.view(), p->dk, table_room()) : 0;
}

void proc_diskstats(double) { read_disk_file(diskstats_file, diskstats_read); }

void proc_partitions(double) { read_disk_file(partitions_file, partitions_read); }

bool proc_disk_io(double) {
    disks = 0;
    const proc_file &st = proc[P_STAT];
    for (int i = 0; i < st.lines; i++) {
        if (strncmp(st.at(i), "disk_io", 7) != 0) continue;
        int n = disk_io_parse(const_cast<char *>(st.at(i)), p->dk, table_room());
        if (n < 0) return false;
        disks = n;
        return true;
    }
    return true;
}

static bool exists(const char *path) {
    struct stat st;
    return stat(kpath(path).c_str(), &st) == 0;
}

bool proc_disk(double elapsed) {
    if (disk_mode == 0) {
        if (exists("/proc/diskstats"))
            disk_mode = 2;
        else if (exists("/proc/partitions"))
            disk_mode = 3;
        else
            disk_mode = 1;
    }
    disk_before_read();
    bool ok = true;
    switch (disk_mode) {
    case 2: proc_diskstats(elapsed); break;
    case 3: proc_partitions(elapsed); break;
    default: ok = proc_disk_io(elapsed); break;
    }
    if (!ok) return false;
    disk_after_read();
    return true;
}

const char *dskgrp(int i) {
    static const char *const string[16] = {"",  "1", "2",  "3",  "4",  "5",  "6",  "7",
                                           "8", "9", "10", "11", "12", "13", "14", "15"};
    static const char *const error_string = "Too-Many-Disks";
    float n = static_cast<float>(i) / static_cast<float>(cfg.disks_per_line);
    int g = static_cast<int>(n);
    return g >= 0 && g <= 15 ? string[g] : error_string;
}

void storage_files_reset() {
    diskstats_file.close();
    partitions_file.close();
    disks = 0;
    disk_mode = 0;
}
