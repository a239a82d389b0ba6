// The disk sections' figures from a recording: busy, read, write, transfers
// and block size from the DISK... lines, one column per device. The devices'
// requests in flight are not recorded.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/replayed.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/names.h"
#include "stats/storage/disk_section.h"
#include "stats/storage/storage.h"

namespace {
// Per recorded column: the highest busy and read plus write figure replayed.
std::vector<double> busy_peak, rate_peak;
std::vector<dsk_stat> table; // the devices of the snapshot, as p holds them live
std::vector<double> busy_shown, rate_shown;
} // namespace

static double value(const report::table *t, int slot, size_t c) { return t ? t->at(slot, c) : NAN; }

static void keep_peaks(size_t c, const disk_rates &d) {
    busy_peak[c] = std::max(busy_peak[c], d.busy);
    rate_peak[c] = std::max(rate_peak[c], d.read + d.write);
    // The graph's scale ends at 100: a drawn peak stays within it.
    if (cfg.show_disk == disk_graph && (cfg.show_all || d.busy >= 1.0))
        busy_peak[c] = std::min(busy_peak[c], 100.0);
}

const char *disk_replay(const report::recording &rec, int slot, pass_state &) {
    const report::table *busy = rec.find("DISKBUSY");
    if (!busy || !busy->width(slot)) return "no DISKBUSY line in this snapshot";
    const report::table *rd = rec.find("DISKREAD"), *wr = rec.find("DISKWRITE");
    const report::table *xf = rec.find("DISKXFER"), *bs = rec.find("DISKBSIZE");
    size_t columns = busy->columns.size();
    if (replay_restart || busy_peak.size() != columns) {
        busy_peak.assign(columns, 0.0);
        rate_peak.assign(columns, 0.0);
    }
    table.clear();
    disk_figures &f = disk_figs;
    f.rates.clear();
    f.top_busy = 0.0;
    f.top_name = "";
    busy_shown.clear();
    rate_shown.clear();
    for (size_t c = 0; c < columns; c++) {
        double b = busy->at(slot, c);
        if (std::isnan(b)) continue; // away, or new: no figure in this interval
        dsk_stat d = {};
        snprintf(d.dk_name, sizeof(d.dk_name), "%s", busy->columns[c].c_str());
        d.dk_time = 1; // busy time was measured: the graph has no "not available"
        double size = value(bs, slot, c);
        disk_rates r = {b, value(rd, slot, c), value(wr, slot, c), value(xf, slot, c),
                        std::isnan(size) ? 0ULL : static_cast<unsigned long long>(size)};
        keep_peaks(c, r);
        table.push_back(d);
        f.rates.push_back(r);
        busy_shown.push_back(busy_peak[c]);
        rate_shown.push_back(rate_peak[c]);
    }
    disks = static_cast<int>(table.size());
    p->dk = table.data();
    disk_busy_peak = busy_shown.data();
    disk_rate_peak = rate_shown.data();
    for (int i = 0; i < disks; i++) {
        if (f.rates[i].busy > f.top_busy) {
            f.top_busy = f.rates[i].busy;
            f.top_name = table[i].dk_name;
        }
        mapmax = std::max(mapmax, disk_number(table[i].dk_name));
    }
    disk_mode = 2;
    f.inflight_known = false;
    return nullptr;
}

// The groups of the BBBG listing, once: their names and sizes.
static void load_groups(const report::recording &rec) {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    int n = static_cast<int>(std::min<size_t>(rec.groups.size(), 64));
    for (int g = 0; g < n; g++) {
        // A name from the file is data: cleaned of control bytes and commas.
        dgroup_name[g] = strdup(clean_name<64>(rec.groups[static_cast<size_t>(g)].name.c_str()).s);
        dgroup_disks[g] = static_cast<int>(rec.groups[static_cast<size_t>(g)].members.size());
        dgroup_total_disks += dgroup_disks[g];
    }
    dgroup_total_groups = n;
    cfg.dgroup_loaded = n ? 2 : 0;
}

const char *dgroup_replay(const report::recording &rec, int slot, pass_state &) {
    load_groups(rec);
    size_t n;
    const double *busy = recorded_row(rec, "DGBUSY", slot, n);
    if (!dgroup_total_groups) return "no disk groups in this recording (it was made without -g)";
    if (!busy) return "no DGBUSY line in this snapshot";
    auto at = [&](const char *tag, int g) {
        const report::table *t = rec.find(tag);
        return t ? t->at(slot, static_cast<size_t>(g)) : NAN;
    };
    dgroup_figs.resize(static_cast<size_t>(dgroup_total_groups));
    for (int g = 0; g < dgroup_total_groups; g++) {
        group_figures &f = dgroup_figs[static_cast<size_t>(g)];
        f.avg_busy = at("DGBUSY", g);
        f.busy_sum = f.avg_busy * dgroup_disks[g];
        f.read = at("DGREAD", g);
        f.write = at("DGWRITE", g);
        f.size = at("DGSIZE", g);
        f.xfers = at("DGXFER", g);
    }
    return nullptr;
}

// The filesystems of the JFSFILE header with their recorded share used;
// their devices, types, sizes and free space are not recorded.
const char *jfs_replay(const report::recording &rec, int slot, pass_state &) {
    const report::table *t = rec.find("JFSFILE");
    if (!t || !t->width(slot)) return "no JFSFILE line in this snapshot";
    jfses = static_cast<int>(std::min<size_t>(t->columns.size(), 128));
    for (int i = 0; i < jfses; i++) {
        struct jfs &j = jfs[i];
        j = {};
        snprintf(j.name, sizeof(j.name), "%s", t->columns[static_cast<size_t>(i)].c_str());
        snprintf(j.device, sizeof(j.device), "?");
        snprintf(j.type, sizeof(j.type), "?");
        j.fd = -1;
        j.mounted = 1;
        jfs_reading &r = jfs_readings[i];
        r.got = 1;
        r.f = jfs_figures{NAN, NAN, static_cast<float>(t->at(slot, static_cast<size_t>(i)))};
    }
    return nullptr;
}
