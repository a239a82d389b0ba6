// What the replay steps of the sections share: the recording's rows of one
// snapshot, and whether the snapshots are being replayed from the first again.
#pragma once
#include <cstddef>
#include <string>

#include "report/recording.h"

// Set by the replay while it replays the first snapshot of a rebuild: the
// steps forget the peaks of the snapshots replayed before.
extern bool replay_restart;

// The values of the line `tag` of the snapshot in `slot`, and how many; null
// when the snapshot has no such line.
inline const double *recorded_row(const report::recording &rec, const std::string &tag, int slot,
                                  size_t &width) {
    const report::table *t = rec.find(tag);
    width = t ? t->width(slot) : 0;
    return width ? t->row(slot) : nullptr;
}

// The column of a table named `name`, or -1.
inline int recorded_column(const report::table &t, const std::string &name) {
    for (size_t i = 0; i < t.columns.size(); i++)
        if (t.columns[i] == name) return static_cast<int>(i);
    return -1;
}
