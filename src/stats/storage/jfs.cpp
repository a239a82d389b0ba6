// Filesystem use: the mount table read once, a descriptor on each mount
// point while it is needed, and the kernel's block counts through it.
#include <cstring>
#include <fcntl.h>
#include <mntent.h>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/names.h"
#include "kernel/system.h"
#include "metrics/sink.h"
#include "record/line.h"
#include "record/record.h"
#include "screen/screen.h"
#include "stats/storage/jfs.h"
#include "stats/storage/storage.h"

struct jfs jfs[128];
int jfses = 0;
static int jfs_loaded = 0;
static int jfs_open = 0; // descriptors are open
// The entries named in the recording's header line: the columns of every
// later JFSFILE line.
static bool in_header[128];

static void jfs_fill() {
    jfs_loaded = 1;
    FILE *f = kfopen("/etc/mtab", "re");
    if (!f) return; // no table for the whole run
    int i = 0;
    struct mntent *m;
    while (i < 128 && (m = getmntent(f))) {
        snprintf(jfs[i].device, sizeof(jfs[i].device), "%.63s", m->mnt_fsname);
        snprintf(jfs[i].name, sizeof(jfs[i].name), "%.63s", m->mnt_dir);
        snprintf(jfs[i].type, sizeof(jfs[i].type), "%.8s", m->mnt_type);
        i++;
    }
    jfses = i;
    fclose(f);
}

static void jfs_unload() {
    for (int i = 0; i < 128 && jfs[i].name[0]; i++) {
        // An entry a recording left out was not opened by this load.
        if (jfs[i].mounted == 1 && jfs[i].fd > 0) close(jfs[i].fd);
        jfs[i].fd = 0;
    }
    jfs_open = 0;
}

// Opens the mount point of entry i: only a handle on the place, enough for
// fstatfs, so a mount table naming a FIFO or a device opens neither (no
// hang, no rewind), and no automount is set off.
static void jfs_open_one(int i) {
    jfs[i].mounted = 0;
    int fd = kopen(jfs[i].name, O_PATH | O_CLOEXEC);
    if (fd < 0) return;
    jfs[i].fd = fd;
    jfs[i].mounted = 1;
}

void jfs_load(int load) {
    if (!load) {
        if (jfs_loaded && jfs_open) jfs_unload();
        return;
    }
    if (!jfs_loaded) jfs_fill();
    if (jfs_open) jfs_unload(); // a second load must not lose the first descriptors
    // No stat first: where it would fail, the open fails too.
    for (int i = 0; i < 128 && jfs[i].name[0]; i++) jfs_open_one(i);
    jfs_open = 1;
}

bool jfs_not_real(const char *name) {
    static const char *const exact[] = {"/proc", "/sys", "/dev"};
    for (const char *e : exact) {
        size_t n = strlen(e);
        if (strncmp(name, e, n) == 0 && (name[n] == 0 || name[n] == '/')) return true;
    }
    return false;
}

bool jfs_recorded(const struct jfs &j) {
    return j.mounted == 1 && strncmp(j.name, "/proc", 5) != 0 && strncmp(j.name, "/sys", 4) != 0 &&
           strncmp(j.name, "/dev/pts", 8) != 0;
}

jfs_figures jfs_figures_of(double blocks_d, double free_d) {
    float blocks = static_cast<float>(blocks_d), free = static_cast<float>(free_d);
    jfs_figures f;
    f.size_mb = blocks * 4 / 1024;
    f.free_mb = free * 4 / 1024;
    f.used = blocks != 0 ? (blocks - free) / blocks * 100 : 0;
    return f;
}

jfs_reading jfs_readings[128];

// The counts of a loaded entry: 0 unreadable, -1 no blocks, 1 read.
static void jfs_counts(const struct jfs &j, jfs_reading &r) {
    struct statfs sf;
    r.got = 0;
    if (fstatfs(j.fd, &sf) != 0) return;
    r.got = -1;
    if (sf.f_blocks == 0) return;
    r.got = 1;
    r.blocks = static_cast<double>(sf.f_blocks);
    r.free = static_cast<double>(sf.f_bfree);
}

// The entries a writer of this mode shows with figures: the panel keeps its
// descriptors open while it is shown, the recording opens them for the read.
static bool wanted(int i) {
    if (cfg.cursed) return jfs[i].mounted && !jfs_not_real(jfs[i].name);
    return in_header[i] && jfs_recorded(jfs[i]);
}

static void jfs_load_recorded() {
    if (!jfs_loaded) jfs_fill();
    if (jfs_open) jfs_unload();
    for (int i = 0; i < jfses; i++)
        if (in_header[i]) jfs_open_one(i);
    jfs_open = 1;
}

void jfs_read(pass_state &) {
    int n = 0;
    for (int i = 0; i < jfses; i++) n += cfg.cursed ? 1 : in_header[i];
    if (n == 0) return;
    // A recording opens only the mount points of its header's columns.
    if (!cfg.cursed) jfs_load_recorded();
    for (int i = 0; i < jfses; i++) {
        jfs_readings[i].got = -2;
        if (wanted(i)) jfs_counts(jfs[i], jfs_readings[i]);
    }
    if (!cfg.cursed) jfs_load(0);
}

void jfs_compute(pass_state &) {
    for (int i = 0; i < jfses; i++) {
        jfs_reading &r = jfs_readings[i];
        if (r.got == 1) r.f = jfs_figures_of(r.blocks, r.free);
    }
}

// The mount table's names as the screen shows them.
using jfs_text = clean_name<sizeof(jfs::name)>;

static void jfs_row(int row, const struct jfs &raw, const jfs_reading &r) {
    struct jfs j = raw;
    clean_in_place(j.name);
    clean_in_place(j.device);
    clean_in_place(j.type);
    const jfs_figures &f = r.f;
    if (!j.mounted) {
        mvwprintw(padjfs, row, 0, "%-14s", j.name);
        mvwprintw(padjfs, row, 43, "%-8s not mounted", j.type);
    } else if (jfs_not_real(j.name)) {
        mvwprintw(padjfs, row, 0, "%-14s", j.name);
        mvwprintw(padjfs, row, 43, "%-8s not a real filesystem", j.type);
    } else if (r.got == 0) {
        mvwprintw(padjfs, row, 0, "%s", j.name);
        mvwprintw(padjfs, row, 43, "%-8s statfs failed", j.type);
    } else if (r.got < 0) {
        mvwprintw(padjfs, row, 0, "%s", j.name);
        mvwprintw(padjfs, row, 43, "%-8s fstatfs returned zero blocks!!", j.type);
    } else {
        size_t len = strlen(j.device);
        mvwprintw(padjfs, row, 0, "%-20s %7.1f %7.1f %5.1f %-8s %s",
                  len > 20 ? j.device + len - 20 : j.device, static_cast<double>(f.size_mb),
                  static_cast<double>(f.free_mb), static_cast<double>(f.used), j.type, j.name);
    }
}

void jfs_panel(pass_state &ps) {
    werase(padjfs);
    section_title(padjfs, "Filesystems");
    mvwprintw(padjfs, 1, 0, "Filesystem            SizeMB  FreeMB %%Used Type     MountPoint");
    for (int i = 0; i < jfses; i++) jfs_row(i + 2, jfs[i], jfs_readings[i]);
    place_panel(padjfs, jfses + 2, ps);
}

void jfs_header() {
    jfs_load(1);
    std::string line = std::string("JFSFILE,JFS Filespace %Used ") + cfg.hostname;
    for (int i = 0; i < jfses; i++) {
        in_header[i] = jfs_recorded(jfs[i]);
        if (in_header[i]) (line += ",") += jfs_text(jfs[i].name).s;
    }
    header_line("%s", line.c_str());
    jfs_load(0);
}

// Each column of the header gets a value, so no value lands under another
// filesystem's name when a mount point cannot be opened any more.
void jfs_record(const pass_state &) {
    int columns = 0;
    for (int i = 0; i < jfses; i++) columns += in_header[i];
    // rrdtool refuses an update without values.
    if (rrd_recording() && columns == 0) return;
    record_line line("JFSFILE", "jfsfile");
    for (int i = 0; i < jfses; i++) {
        if (!in_header[i]) continue;
        const jfs_reading &r = jfs_readings[i];
        if (r.got != 1)
            line.csv_or_none("0.0");
        else
            line.add("%.1f", static_cast<double>(r.f.used));
    }
}

void jfs_reset() {
    jfs_load(0);
    for (auto &j : jfs) j = {};
    for (bool &h : in_header) h = false;
    for (auto &r : jfs_readings) r = jfs_reading();
    jfses = 0;
    jfs_loaded = 0;
}

// Each filesystem whose statistics were read in this pass: in a recording
// those of the header, on the screen every one it reads.
void jfs_metrics(const pass_state &, metric_sink &out) {
    static const report::family &used = metric_sink::family("JFSFILE", "JFSFILE");
    for (int i = 0; i < jfses; i++) {
        if ((!cfg.cursed && !in_header[i]) || jfs_readings[i].got != 1) continue;
        out.add_as(used, {{"filesystem", jfs_text(jfs[i].name).s}}, "%.1f",
                   static_cast<double>(jfs_readings[i].f.used));
    }
}
