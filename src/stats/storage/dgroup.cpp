// Disk groups named in the file given with -g: one row of figures per group.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/names.h"
#include "metrics/sink.h"
#include "record/line.h"
#include "record/record.h"
#include "screen/screen.h"
#include "stats/storage/dgroup.h"
#include "stats/storage/storage.h"

int dgroup_total_groups = 0;
// Each name is a strdup copy owned by this array and freed in dgroup_reset; a null entry is an
// unused slot.
char *dgroup_name[64];
int dgroup_disks[64];
// Points into dgroup_cells, with 512 cells per group: disk k of group g is at g * 512 + k, so disk
// 3 of group 2 is cell 1027. A cell holds a recording column, not a position in the current disk
// table.
int *dgroup_data;
int dgroup_total_disks = 0;

static std::vector<int> dgroup_cells;

static bool word_char(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '/';
}

// Copies the word at in to out, which must hold 1024 bytes, and returns the start of the next
// word. From "web sda, sdb" it stores "web" and returns "sda, sdb". Separators are skipped up to
// the next letter or digit. If in does not begin with a word character, out is empty.
const char *save_word(const char *in, char *out) {
    out[0] = 0;
    if (!*in) return in;
    size_t n = 0;
    for (; word_char(in[n]); n++)
        if (n < 1023) out[n] = in[n];
    // A longer word is cut to 1023 characters, yet n has counted all of it, so the tail is not
    // returned as another word.
    out[n < 1023 ? n : 1023] = 0;
    in += n;
    while (*in && !isalnum(static_cast<unsigned char>(*in))) in++;
    return in;
}

// The disks of one line after its group name; each is a recording column.
static void group_words(const char *s, int g) {
    char word[1024];
    for (int w = 0; w < 512 && *s; w++) {
        s = save_word(s, word);
        int c = column_named(word);
        if (c < 0) {
            fprintf(stderr,
                    "ERROR zolt:diskgroup file - failed to find disk=%s for group=%s disks "
                    "know=%d\n",
                    word, dgroup_name[g], disks);
            continue;
        }
        dgroup_data[g * 512 + dgroup_disks[g]] = c;
        dgroup_disks[g]++;
        dgroup_total_disks++;
    }
}

// A line longer than the buffer is cut after its last whole word; the rest
// of it is skipped, not taken for a group of its own, and kept in dropped.
static char *group_line(char *line, int size, FILE *f, std::string &dropped) {
    dropped.clear();
    if (!fgets(line, size, f)) return nullptr;
    size_t len = strlen(line);
    if (len + 1 < static_cast<size_t>(size) || line[len - 1] == '\n') return line;
    int c = getc(f);
    if (c == EOF || c == '\n') return line; // the line ended just there
    bool cut_word = word_char(line[len - 1]) && word_char(static_cast<char>(c));
    for (; c != EOF && c != '\n'; c = getc(f)) dropped += static_cast<char>(c);
    if (cut_word) {
        size_t whole = len;
        while (whole > 0 && word_char(line[whole - 1])) whole--;
        dropped.insert(0, line + whole);
        line[whole] = 0;
    }
    return line;
}

// The names lost past the cut are said once per line: how many, the first
// and the last.
static void report_dropped(const std::string &dropped, const char *group) {
    char word[1024], first[1024] = "", last[1024] = "";
    const char *s = dropped.c_str();
    while (*s && !isalnum(static_cast<unsigned char>(*s))) s++;
    int n = 0;
    while (*s) {
        s = save_word(s, word);
        if (!word[0]) continue;
        if (n++ == 0) memcpy(first, word, sizeof(word));
        memcpy(last, word, sizeof(word));
    }
    if (n == 0) return;
    fprintf(stderr,
            "ERROR zolt:diskgroup file - line of group=%s is longer than 2047 characters: %d "
            "disk names after the cut dropped, first=%s last=%s\n",
            group, n, first, last);
}

void dgroup_read(FILE *f) {
    dgroup_cells.assign(64 * 512, -1);
    dgroup_data = dgroup_cells.data();
    char line[2048], word[1024];
    std::string dropped;
    dgroup_total_groups = 0;
    while (dgroup_total_groups < 64 && group_line(line, sizeof(line), f, dropped)) {
        const char *rest = save_word(line, word);
        if (!word[0]) {
            fprintf(stderr, "ERROR zolt:ignoring odd line in diskgroup file \"%s\"\n", line);
            continue;
        }
        int g = dgroup_total_groups;
        dgroup_name[g] = strdup(word);
        group_words(rest, g);
        report_dropped(dropped, dgroup_name[g]);
        dgroup_total_groups++;
    }
}

// The groups hold the devices of the first reading by their recording
// column, and find each one's current position by name in every pass.
bool load_dgroup(dsk_stat *) {
    if (cfg.dgroup_loaded == 2) return true;
    FILE *f = fopen(cfg.dgroup_filename, "re");
    if (!f) {
        perror("opening disk group file");
        fprintf(stderr, "ERROR: failed to open %s\n", cfg.dgroup_filename);
        return false;
    }
    dgroup_read(f);
    fclose(f);
    cfg.dgroup_loaded = 2;
    return true;
}

static void listing() {
    header_line("BBBG,%03d,User Defined Disk Groups Name,Disks", 0);
    int number = 1;
    for (int g = 0; g < dgroup_total_groups; g++) {
        char start[1100];
        snprintf(start, sizeof(start), "BBBG,%03d,%s", number++, dgroup_name[g]);
        std::string line = start;
        for (int k = 0; k < dgroup_disks[g]; k++) {
            (line += ",") += clean_name<32>(column_name(dgroup_data[g * 512 + k])).s;
            if (k == 127 && k + 1 < dgroup_disks[g]) {
                header_line("%s", line.c_str());
                snprintf(start, sizeof(start), "BBBG,%03d,%s continued", number++, dgroup_name[g]);
                line = start;
            }
        }
        header_line("%s", line.c_str());
    }
}

void list_dgroup(dsk_stat *) {
    static const char *const starts[5] = {
        "DGBUSY,Disk Group Busy", "DGREAD,Disk Group Read KB/s", "DGWRITE,Disk Group Write KB/s",
        "DGSIZE,Disk Group Block Size KB", "DGXFER,Disk Group Transfers/s"};
    if (dgroup_total_groups > 0) listing();
    for (const char *start : starts) {
        std::string line = std::string(start) + " " + cfg.hostname;
        for (int g = 0; g < 64; g++)
            if (dgroup_name[g]) (line += ",") += dgroup_name[g];
        header_line("%s", line.c_str());
    }
}

group_figures group_of(int g, double elapsed) {
    group_figures f = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (elapsed <= 0) return f;
    double busy = 0, rbytes = 0, wbytes = 0, xfers = 0, bytes = 0;
    for (int k = 0; k < dgroup_disks[g]; k++) {
        int i = column_at(dgroup_data[g * 512 + k]);
        const dsk_stat *then = i >= 0 ? disk_then(i) : nullptr;
        if (!then) continue; // gone, new, or no earlier reading: nothing grew
        const dsk_stat &now = p->dk[i];
        unsigned long long dr = disk_delta(now.dk_reads, then->dk_reads);
        unsigned long long dw = disk_delta(now.dk_writes, then->dk_writes);
        busy += static_cast<double>(disk_busy_delta(now, *then));
        rbytes += static_cast<double>(dr * now.dk_bsize);
        wbytes += static_cast<double>(dw * now.dk_bsize);
        bytes += static_cast<double>((dr + dw) * now.dk_bsize);
        xfers += static_cast<double>(disk_xfers_delta(now, *then));
    }
    f.busy_sum = busy / elapsed;
    f.avg_busy = dgroup_disks[g] ? f.busy_sum / dgroup_disks[g] : 0.0;
    f.read = rbytes / 1024 / elapsed;
    f.write = wbytes / 1024 / elapsed;
    f.xfers = xfers / elapsed;
    f.size = bytes != 0 && xfers != 0 ? bytes / 1024 / xfers : 0.0;
    return f;
}

static void group_row(int row, int g, const group_figures &f) {
    float rw = static_cast<float>(f.read + f.write);
    float size = rw != 0 && f.xfers != 0 ? rw / static_cast<float>(f.xfers) : 0.0f;
    mvwprintw(paddg, row, 1, "%-14s   %3d %5.1f%% %9.1f|%-9.1f %6.1f %9.1f %6.1f ", dgroup_name[g],
              dgroup_disks[g], f.avg_busy, f.read, f.write, (f.read + f.write) / 1024, f.xfers,
              static_cast<double>(size));
}

std::vector<group_figures> dgroup_figs;

// The figures of every group; the groups hold recording columns, which
// follow their devices by name.
void dgroup_compute(pass_state &ps) {
    dgroup_figs.resize(static_cast<size_t>(dgroup_total_groups));
    for (int g = 0; g < dgroup_total_groups; g++) dgroup_figs[g] = group_of(g, ps.elapsed);
}

static void groups_panel(pass_state &ps) {
    werase(paddg);
    section_title(paddg, "Disk-Group-I/O");
    if (cfg.dgroup_loaded != 2 || dgroup_total_disks == 0) {
        mvwprintw(paddg, 1, 1, "No Disk Groups found use -g groupfile when starting zolt");
        place_panel(paddg, 2, ps);
        return;
    }
    mvwprintw(paddg, 1, 1,
              "Name          Disks AvgBusy Read|Write-KB/s  TotalMB/s   xfers/s BlockSizeKB");
    int r = 0;
    float busy = 0, read = 0, write = 0, xfers = 0;
    for (int g = 0; g < dgroup_total_groups; g++) {
        if (!dgroup_name[g]) continue;
        const group_figures &f = dgroup_figs[g];
        // The totals' busy figure is the mean over every group member.
        busy += static_cast<float>(f.busy_sum);
        read += static_cast<float>(f.read);
        write += static_cast<float>(f.write);
        xfers += static_cast<float>(f.xfers);
        if (!cfg.show_all && f.read < 1.0 && f.write < 1.0) continue;
        group_row(r + 2, g, f);
        r++;
    }
    double mean = static_cast<double>(busy) / dgroup_total_disks;
    mvwprintw(paddg, r + 2, 1, "Groups=%2d TOTALS %3d %5.1f%% %9.1f|%-9.1f %6.1f %9.1f", r,
              dgroup_total_disks, mean, static_cast<double>(read), static_cast<double>(write),
              static_cast<double>(read + write) / 1024, static_cast<double>(xfers));
    place_panel(paddg, std::min(r + 3, getmaxy(paddg)), ps);
}

void dgroup_panel(pass_state &ps) {
    if (cfg.show_dgroup) groups_panel(ps);
}

// The kind numbers must follow the order of the cases in list_dgroup and dgroup_record, or values
// would land under the wrong heading.
static double kind_value(const group_figures &f, int kind) {
    switch (kind) {
    case 0: return static_cast<double>(static_cast<float>(f.avg_busy));
    case 1: return f.read;
    case 2: return f.write;
    case 3: return f.size;
    default: return f.xfers;
    }
}

// The listing and the header lines come before the first data lines: the
// file is only read at start-up, after the fixed headers are planned.
static first_use listed;

void dgroup_record(const pass_state &) {
    if (cfg.dgroup_loaded != 2) return;
    if (listed.due()) list_dgroup(p->dk);
    // rrdtool refuses an update without values.
    if (rrd_recording() && dgroup_total_groups == 0) return;
    static const char *const tags[5] = {"DGBUSY", "DGREAD", "DGWRITE", "DGSIZE", "DGXFER"};
    static const char *const files[5] = {"dgbusy.rdd", "dgread.rdd", "dgwrite.rdd", "dgbsize.rdd",
                                         "dgxfer.rdd"};
    for (int kind = 0; kind < 5; kind++) {
        record_line line(tags[kind], files[kind], line_rrd_file_whole);
        for (int g = 0; g < dgroup_total_groups; g++)
            if (dgroup_name[g]) line.add("%.1f", kind_value(dgroup_figs[g], kind));
    }
}

void dgroup_reset() {
    for (char *&n : dgroup_name) {
        free(n);
        n = nullptr;
    }
    for (int &d : dgroup_disks) d = 0;
    dgroup_total_groups = dgroup_total_disks = 0;
    dgroup_cells.clear();
    dgroup_data = nullptr;
    listed.reset();
    dgroup_figs.clear();
}

// The groups as the recording lists them, while there is an interval.
void dgroup_metrics(const pass_state &ps, metric_sink &out) {
    if (cfg.dgroup_loaded != 2 || ps.elapsed <= 0) return;
    static const char *const tags[5] = {"DGBUSY", "DGREAD", "DGWRITE", "DGSIZE", "DGXFER"};
    for (int g = 0; g < dgroup_total_groups && static_cast<size_t>(g) < dgroup_figs.size(); g++) {
        if (!dgroup_name[g]) continue;
        metric_labels labels{{"group", dgroup_name[g]}};
        for (int kind = 0; kind < 5; kind++)
            out.add_as(metric_sink::family("DG", tags[kind]), labels, "%.1f",
                       kind_value(dgroup_figs[g], kind));
    }
}
