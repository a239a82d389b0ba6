// A recording read back into memory: the run's identity, the snapshot times
// and one table of values per section tag, for the report and the exports.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// One section tag's columns and its values per snapshot, all rows in one
// block: spans[slot] gives where the row of the snapshot in that slot starts
// and how many values it has (none when it has no line). A value that was
// empty or not a number is NaN.
struct table {
    std::string title;
    std::vector<std::string> columns;
    std::vector<double> cells;
    std::vector<std::pair<uint32_t, uint32_t>> spans; // per slot: first cell, count

    size_t slots() const { return spans.size(); }
    size_t width(int slot) const {
        return slot >= 0 && static_cast<size_t>(slot) < spans.size() ? spans[slot].second : 0;
    }
    const double *row(int slot) const {
        return width(slot) ? cells.data() + spans[slot].first : nullptr;
    }
    double at(int slot, size_t col) const {
        return col < width(slot) ? cells[spans[slot].first + col] : NAN;
    }
    // Adds n values to the row of a slot: a second line of a snapshot
    // continues the first. With replace, the row holds these values only.
    void add(int slot, const double *v, size_t n, bool replace = false);
};

// One TOP line: process pid in snapshot snap.
struct top_row {
    int pid = 0;
    int snap = 0; // slot
    double values[10] =
        {}; // %CPU %Usr %Sys Size ResSet ResText ResData ShdLib MinorFault MajorFault
    std::string command;
};

struct bbbp_line {
    long number = 0;
    std::string name;
    std::string text;
};

// A disk group of the BBBG listing: its name and its members' names.
struct disk_group {
    std::string name;
    std::vector<std::string> members;
};

struct error_line {
    std::string snapshot;
    std::string text;
};

struct recording {
    std::map<std::string, std::string> aaa; // key -> the rest of the line
    std::vector<bbbp_line> bbbp;
    // Snapshots get slots in the order they first appear, so that a damaged
    // tag such as T9999999 costs one slot, not millions.
    std::vector<int> numbers;     // per slot: the snapshot number
    std::vector<long long> times; // per slot: the ZZZZ wall-clock time read as UTC, -1 none
    // From the ZZZT lines, where the recording has them: the UTC time with
    // its microseconds and the monotonic interval since the reading before.
    std::vector<double> precise;   // per slot: seconds since the epoch, NaN none
    std::vector<double> intervals; // per slot: seconds, NaN none
    // Local wall clock minus UTC, from a snapshot that has both times.
    bool zone_known = false;
    long zone_offset = 0;
    std::map<std::string, table> tables; // by tag; disk kinds merged over their groups
    std::deque<top_row> top;             // in blocks: a long run's rows are never copied to grow
    std::map<int, std::string> uarg;     // pid -> full command line
    // The CGROUP lines: one table per cgroup, by its path; the columns are
    // those of the CGROUP header after the path.
    std::map<std::string, table> cgroups;
    std::string cgroup_title;
    std::vector<disk_group> groups; // from the BBBG listing, in its order
    std::vector<error_line> errors;
    int interrupted_sleeps = 0;
    long lines = 0;
    long skipped = 0; // lines of no known kind
    long cut = 0;     // a last line without its line end
    long damaged = 0; // lines of a known kind with a number out of its range
    std::vector<std::string> skipped_samples; // the first few skipped lines

    // Slots of the snapshots that have a time, in the order of their numbers.
    std::vector<int> snapshots() const;
    int slot_of(int number) const; // -1 when there is no such snapshot
    // Seconds since the epoch in UTC where the recording says so (ZZZT), else
    // the ZZZZ wall-clock time taken as UTC.
    double when(int slot) const;
    bool has_precise() const;
    const table *find(const std::string &tag) const;
    std::string value(const std::string &key) const; // AAA value or ""
    // The timebase of the captured /proc/cpuinfo (ticks a second of a PowerPC
    // partition's counters), or 0 when the capture has none.
    double timebase() const;
};

// Reads a recording line by line; lines may arrive in any order (a sorted
// file has its ZZZZ times last).
class parser {
  public:
    // complete is false for a last line that lost its line end.
    void line(std::string_view text, bool complete = true);
    recording finish();

  private:
    recording rec_;
    std::map<std::string, table> groups_; // disk kinds per group tag, merged at the end
    std::map<int, int> slots_;            // snapshot number -> slot
    size_t expected_ = 0;                 // snapshots the run was asked for: room kept for them
    size_t reserved_ = 0;                 // cells of room kept so far
    int slot(int number);
    std::vector<std::string> cgroup_columns_; // of the CGROUP header
    std::vector<std::string_view> fields_;    // the fields of the line being read
    std::vector<double> values_;              // and its values
    bool table_line(const std::string &tag, const std::vector<std::string_view> &f, bool grouped);
};

recording parse_recording(std::string_view text);

// Per snapshot of snaps (slots in snapshot order): the seconds its growth was
// measured over, its recorded interval where the recording has one, else the
// gap in whole seconds to the snapshot before (the AAA interval for the first).
std::vector<double> measured_intervals(const recording &rec, const std::vector<int> &snaps);
// Seconds between each snapshot of snaps and the one before it: the recorded
// interval when no snapshot is missing between them; NaN where unknown.
std::vector<double> snapshot_gaps(const recording &rec, const std::vector<int> &snaps);
// Reads a file ("-" for standard input); false (with errno set) when it cannot be opened or read.
bool read_recording(const char *path, recording &out);

// Seconds since the epoch of a recorded "HH:MM:SS" and "DD-MON-YYYY", as UTC;
// -1 when they do not scan.
long long snapshot_time(std::string_view hms, std::string_view date);
// 1 for "T0001"; 0 when the text is not a snapshot tag.
int snapshot_number(std::string_view tag);
// "2026-12-31T03:16:15.123456Z" as seconds since the epoch; NaN when it does not scan.
double utc_time(std::string_view iso);
// A whole number of decimal digits only, within lo..hi; false otherwise.
bool whole_number(std::string_view s, long long lo, long long hi, long long &out);

} // namespace report
