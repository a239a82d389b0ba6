#include "stats/storage/disk_index.h"

#include <algorithm>
#include <cstring>

#include "core/settings.h"
#include "core/snapshot.h"

// FNV-1a over the name; the slots are a power of two at least twice the
// table, so a probe ends quickly at an empty slot.
static size_t name_hash(const char *s) {
    size_t h = 2166136261u;
    for (; *s; s++) h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
    return h;
}

void name_index::build(const dsk_stat *table, int n) {
    size_t want = 16;
    while (want < 2 * static_cast<size_t>(std::max(n, 1))) want *= 2;
    if (slot.size() < want) slot.resize(want);
    std::fill(slot.begin(), slot.end(), -1);
    size_t mask = slot.size() - 1;
    for (int i = 0; i < n; i++) {
        size_t k = name_hash(disk_key(table[i])) & mask;
        bool seen = false;
        while (slot[k] >= 0 && !seen) {
            seen = strcmp(disk_key(table[slot[k]]), disk_key(table[i])) == 0;
            k = (k + 1) & mask;
        }
        if (!seen) slot[k] = i; // a repeated name keeps its first position
    }
}

int name_index::find(const dsk_stat *table, const char *name) const {
    if (slot.empty()) return -1;
    size_t mask = slot.size() - 1;
    for (size_t k = name_hash(name) & mask; slot[k] >= 0; k = (k + 1) & mask)
        if (strcmp(disk_key(table[slot[k]]), name) == 0) return slot[k];
    return -1;
}

namespace {
struct reading_state {
    const dsk_stat *last_dk = nullptr; // the table of the last reading
    int last_count = 0;
    int prev_count = 0;            // entries of q's table, the reading before this one
    bool baseline = true;          // as the pass's reading_mark says
    std::vector<dsk_stat> columns; // names of the first reading
    name_index column_index, now_index, then_index;
    std::vector<int> prev_raw, col_at;
    std::vector<double> scratch;
};
reading_state st;
} // namespace

void disk_set_columns(const dsk_stat *table, int n) {
    st.columns.assign(table, table + std::max(n, 0));
    st.column_index.build(st.columns.data(), static_cast<int>(st.columns.size()));
}

int disk_add_column(int i) {
    st.columns.push_back(p->dk[i]);
    st.column_index.build(st.columns.data(), static_cast<int>(st.columns.size()));
    st.col_at.push_back(i);
    return static_cast<int>(st.columns.size()) - 1;
}

int disk_columns() { return static_cast<int>(st.columns.size()); }
const char *column_name(int c) { return st.columns[static_cast<size_t>(c)].dk_name; }
int column_of(const char *name) { return st.column_index.find(st.columns.data(), name); }

int column_named(const char *name) {
    int c = column_of(name);
    for (size_t k = 0; c < 0 && k < st.columns.size(); k++)
        if (strcmp(st.columns[k].dk_name, name) == 0) c = static_cast<int>(k);
    return c;
}

void disk_before_read() {
    int n = 0;
    if (st.last_dk) {
        n = st.last_count;
        // The section was off for a pass: the last reading is in the table
        // about to be filled. It moves to q, where the previous reading lives.
        if (st.last_dk == p->dk && n > 0) std::copy(p->dk, p->dk + n, q->dk);
    }
    st.prev_count = n;
}

// Peaks belong to devices: they move with their device to its new position.
static void move_peaks(double *peak) {
    if (!peak) return;
    st.scratch.assign(static_cast<size_t>(disks), 0.0);
    for (int i = 0; i < disks; i++)
        if (st.prev_raw[i] >= 0) st.scratch[i] = peak[st.prev_raw[i]];
    std::copy(st.scratch.begin(), st.scratch.end(), peak);
    std::fill(peak + disks, peak + std::max(disks, st.prev_count), 0.0);
}

void disk_match(const dsk_stat *now, int n_now, const dsk_stat *then, int n_then) {
    st.then_index.build(then, n_then);
    st.now_index.build(now, n_now);
    st.prev_raw.resize(static_cast<size_t>(std::max(n_now, 0)));
    for (int i = 0; i < n_now; i++) st.prev_raw[i] = st.then_index.find(then, disk_key(now[i]));
    st.col_at.resize(st.columns.size());
    for (size_t c = 0; c < st.columns.size(); c++)
        st.col_at[c] = st.now_index.find(now, disk_key(st.columns[c]));
}

void disk_after_read() {
    if (!st.last_dk) disk_set_columns(p->dk, disks);
    disk_match(p->dk, disks, q->dk, st.prev_count);
    move_peaks(disk_busy_peak);
    move_peaks(disk_rate_peak);
    st.last_dk = p->dk;
    st.last_count = disks;
}

int prev_of(int i) {
    if (st.baseline || i < 0 || i >= static_cast<int>(st.prev_raw.size())) return -1;
    return st.prev_raw[i];
}

int column_at(int c) {
    if (c < 0 || c >= static_cast<int>(st.col_at.size())) return -1;
    return st.col_at[c];
}

const dsk_stat *disk_then(int i) {
    int j = prev_of(i);
    return j >= 0 ? &q->dk[j] : nullptr;
}

void disk_baseline(bool baseline) { st.baseline = baseline; }

void storage_index_reset() {
    storage_files_reset();
    st = reading_state();
}
