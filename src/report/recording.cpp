#include "report/recording.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace report {

namespace {

// Snapshot numbers beyond this are taken for a damaged line, not a run.
constexpr int max_snapshot = 10000000;
constexpr size_t max_skipped_samples = 5;
// CPU numbers and process ids beyond these are damage, not a machine.
constexpr long long max_cpu = 1 << 20;
constexpr long long max_pid = 1 << 22; // the kernel's own ceiling for pid_max
constexpr long long max_bbbp = 100000000;
// Room kept ahead for all tables together (512 MB), so that a file that
// claims too many snapshots cannot ask for more; past it tables grow as read.
constexpr size_t max_reserved_cells = size_t(1) << 26;

const char *const disk_kinds[] = {"DISKBUSY", "DISKREAD", "DISKWRITE", "DISKXFER", "DISKBSIZE"};

const char *const plain_tags[] = {"CPU_ALL",   "CPUTICKS_ALL", "PROC",     "LPAR",      "MEM",
                                  "HUGEPAGES", "VM",           "DGBUSY",   "DGREAD",    "DGWRITE",
                                  "DGSIZE",    "DGXFER",       "NET",      "NETPACKET", "NFSCLIV2",
                                  "NFSSVRV2",  "NFSCLIV3",     "NFSSVRV3", "JFSFILE",   "PSI"};

// The pieces point into s and are valid only as long as its buffer. Empty fields are kept, and an
// empty text gives one empty field, so out[0] exists: "a,,b," gives "a", "", "b", "".
void split(std::string_view s, std::vector<std::string_view> &out) {
    out.clear();
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        if (comma == std::string_view::npos) {
            out.push_back(s.substr(start));
            return;
        }
        out.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
}

// The text after the first n fields, commas and all.
std::string_view rest_after(std::string_view s, int n) {
    // With n = 2, "AAA,OS,Linux,5.4" gives "Linux,5.4". Too few commas give an empty view.
    size_t pos = 0;
    for (int i = 0; i < n; i++) {
        pos = s.find(',', pos);
        if (pos == std::string_view::npos) return {};
        pos++;
    }
    return s.substr(pos);
}

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

double number(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    double v = NAN;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return NAN;
    return v;
}

// Position of a disk group suffix: "" 0, "1" ... "15", "Too-Many-Disks" 16; -1 otherwise.
int group_index(std::string_view suffix) {
    if (suffix.empty()) return 0;
    if (suffix == "Too-Many-Disks") return 16;
    long long n;
    if (suffix[0] == '0' || !whole_number(suffix, 1, 15, n)) return -1;
    return static_cast<int>(n);
}

// The disk kind a tag belongs to ("DISKREAD" for "DISKREAD1"), or null.
const char *disk_kind(std::string_view tag) {
    // The pointer returned is an element of disk_kinds itself, which lets finish compare kinds by
    // pointer.
    for (const char *k : disk_kinds) {
        size_t len = std::strlen(k);
        if (tag.substr(0, len) == k && group_index(tag.substr(len)) >= 0) return k;
    }
    return nullptr;
}

// 1 for a plain table's tag, 0 for none, -1 for a CPU tag whose number is out of range.
int plain_table_tag(std::string_view tag) {
    for (const char *t : plain_tags)
        if (tag == t) return 1;
    std::string_view n = tag.substr(0, 8) == "CPUTICKS" ? tag.substr(8)
                         : tag.substr(0, 3) == "CPU"    ? tag.substr(3)
                                                        : "";
    if (!all_digits(n)) return 0;
    long long cpu;
    return whole_number(n, 0, max_cpu, cpu) ? 1 : -1;
}

void values_of(const std::vector<std::string_view> &f, size_t first, std::vector<double> &v) {
    size_t end = f.size();
    if (end > first && f.back().empty()) end--; // a line that ends with a comma
    v.clear();
    // An empty field in the middle becomes NaN rather than vanishing, so later values keep their
    // columns.
    for (size_t i = first; i < end; i++) v.push_back(number(f[i]));
}

std::vector<std::string> columns_of(const std::vector<std::string_view> &f) {
    // Drops a trailing empty field just as values_of does, so that header and rows agree in width.
    // Columns start after the tag and the title.
    size_t end = f.size();
    if (end > 2 && f.back().empty()) end--;
    std::vector<std::string> c;
    for (size_t i = 2; i < end; i++) c.emplace_back(f[i]);
    return c;
}

// One kind's groups in their order, as one table. A single group is moved,
// not copied; several are copied once into a block of the exact size, and
// each group is freed as soon as it is in, so that the run's disk values are
// never held twice.
table merge_groups(std::vector<table *> &parts) {
    if (parts.size() == 1) {
        table t = std::move(*parts[0]);
        *parts[0] = table();
        return t;
    }
    table into;
    std::vector<size_t> widths, bases;
    size_t slots = 0;
    for (table *g : parts) {
        size_t width = g->columns.size();
        for (const auto &sp : g->spans) width = std::max(width, static_cast<size_t>(sp.second));
        bases.push_back(into.columns.size());
        widths.push_back(width);
        for (size_t i = 0; i < width; i++)
            into.columns.push_back(i < g->columns.size()
                                       ? g->columns[i]
                                       : "disk" + std::to_string(bases.back() + i + 1));
        if (into.title.empty()) into.title = g->title;
        slots = std::max(slots, g->slots());
    }
    // A snapshot with a line in any group has a value or NaN for every disk.
    size_t total = 0, full = into.columns.size();
    into.spans.assign(slots, {0, 0});
    for (size_t s = 0; s < slots; s++) {
        bool any = std::any_of(parts.begin(), parts.end(),
                               [&](const table *g) { return g->width(static_cast<int>(s)) > 0; });
        into.spans[s] = {static_cast<uint32_t>(total), static_cast<uint32_t>(any ? full : 0)};
        total += any ? full : 0;
    }
    into.cells.assign(total, NAN);
    for (size_t k = 0; k < parts.size(); k++) {
        table &g = *parts[k];
        for (size_t s = 0; s < slots; s++) {
            int slot = static_cast<int>(s);
            size_t n = std::min(g.width(slot), widths[k]);
            if (n)
                std::copy(g.row(slot), g.row(slot) + n,
                          into.cells.begin() + into.spans[s].first + bases[k]);
        }
        g = table();
    }
    return into;
}

} // namespace

bool whole_number(std::string_view s, long long lo, long long hi, long long &out) {
    if (!all_digits(s)) return false;
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

int snapshot_number(std::string_view tag) {
    long long n;
    if (tag.size() < 2 || tag[0] != 'T' || !whole_number(tag.substr(1), 1, max_snapshot, n))
        return 0;
    return static_cast<int>(n);
}

double utc_time(std::string_view iso) {
    // YYYY-MM-DDTHH:MM:SS, a fraction of up to nine digits, Z.
    if (iso.size() < 20 || iso.size() > 30 || iso[4] != '-' || iso[7] != '-' || iso[10] != 'T' ||
        iso[13] != ':' || iso[16] != ':' || iso.back() != 'Z')
        return NAN;
    long long y, mo, d, h, mi, sec;
    if (!whole_number(iso.substr(0, 4), 1970, 9999, y) ||
        !whole_number(iso.substr(5, 2), 1, 12, mo) || !whole_number(iso.substr(8, 2), 1, 31, d) ||
        !whole_number(iso.substr(11, 2), 0, 23, h) || !whole_number(iso.substr(14, 2), 0, 59, mi) ||
        !whole_number(iso.substr(17, 2), 0, 60, sec))
        return NAN;
    std::string_view frac = iso.substr(19, iso.size() - 20);
    double part = 0;
    if (!frac.empty()) {
        long long digits;
        if (frac[0] != '.' || frac.size() < 2 || frac.size() > 10 ||
            !whole_number(frac.substr(1), 0, 999999999, digits))
            return NAN;
        part = static_cast<double>(digits) / std::pow(10.0, static_cast<double>(frac.size() - 1));
    }
    struct tm tm = {};
    tm.tm_year = static_cast<int>(y - 1900);
    tm.tm_mon = static_cast<int>(mo - 1);
    tm.tm_mday = static_cast<int>(d);
    tm.tm_hour = static_cast<int>(h);
    tm.tm_min = static_cast<int>(mi);
    tm.tm_sec = static_cast<int>(sec);
    return static_cast<double>(timegm(&tm)) + part;
}

long long snapshot_time(std::string_view hms, std::string_view date) {
    static const char *const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::string h(hms), d(date);
    struct tm tm = {};
    char mon[4] = {};
    char extra;
    if (std::sscanf(h.c_str(), "%2d:%2d:%2d%c", &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &extra) != 3)
        return -1;
    if (std::sscanf(d.c_str(), "%2d-%3[A-Za-z]-%4d%c", &tm.tm_mday, mon, &tm.tm_year, &extra) != 3)
        return -1;
    tm.tm_mon = -1;
    for (int i = 0; i < 12; i++)
        if (strcasecmp(mon, months[i]) == 0) tm.tm_mon = i;
    if (tm.tm_mon < 0 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60 || tm.tm_mday < 1 ||
        tm.tm_mday > 31)
        return -1;
    tm.tm_year -= 1900;
    return static_cast<long long>(timegm(&tm));
}

bool parser::table_line(const std::string &tag, const std::vector<std::string_view> &f,
                        bool grouped) {
    int snap = snapshot_number(f[1]);
    bool tagged = f[1].size() > 1 && f[1][0] == 'T' && all_digits(f[1].substr(1));
    if (tagged && snap == 0) return false; // a damaged snapshot tag, not a header
    table &t = grouped ? groups_[tag] : rec_.tables[tag];
    if (snap == 0) {
        auto cols = columns_of(f);
        if (t.columns.empty()) t.title = f.size() > 1 ? std::string(f[1]) : "";
        // A header written again names a device that came during the run, its
        // column last: it replaces the first. Sorted, the longer comes last
        // anyway; a shorter one that begins the same is the earlier header.
        bool grows = cols.size() > t.columns.size() &&
                     std::equal(t.columns.begin(), t.columns.end(), cols.begin());
        bool earlier = cols.size() < t.columns.size() &&
                       std::equal(cols.begin(), cols.end(), t.columns.begin());
        if (grows)
            t.columns = std::move(cols);
        else if (!earlier && cols != t.columns)
            t.columns.insert(t.columns.end(), cols.begin(), cols.end());
        // Room for the whole run at once: growing a long run's rows by copying
        // would hold two copies at a time.
        size_t room = expected_ * (t.columns.size() + 1); // the cells and the spans
        if (expected_ && t.cells.empty() && reserved_ + room <= max_reserved_cells) {
            reserved_ += room;
            t.spans.reserve(expected_);
            t.cells.reserve(expected_ * t.columns.size());
        }
        return true;
    }
    values_of(f, 2, values_);
    t.add(slot(snap), values_.data(), values_.size());
    return true;
}

void table::add(int slot, const double *v, size_t n, bool replace) {
    // A span is a start in cells and a count. Slots jumped over get a count of 0, meaning no row.
    if (spans.size() <= static_cast<size_t>(slot)) spans.resize(slot + 1, {0, 0});
    auto &sp = spans[slot];
    if (replace && sp.second == n) { // in place
        std::copy(v, v + n, cells.begin() + sp.first);
        return;
    }
    // A replacement of another length starts a new row at the end; the old cells stay behind, with
    // no span pointing at them.
    if (replace || sp.second == 0) {
        sp = {static_cast<uint32_t>(cells.size()), 0};
    } else if (sp.first + sp.second != cells.size()) {
        // Not the last row: it moves to the end, to grow there.
        size_t from = sp.first;
        // With rows at {0,2} and {2,2}, adding two values to the first copies it to 4 and ends
        // with {4,4}. Cells 0 and 1 are then no longer used.
        sp.first = static_cast<uint32_t>(cells.size());
        for (size_t i = 0; i < sp.second; i++) cells.push_back(cells[from + i]);
    }
    // The row now ends where cells ends, whichever case applied, so appending extends just this
    // row.
    cells.insert(cells.end(), v, v + n);
    sp.second += static_cast<uint32_t>(n);
}

void parser::line(std::string_view text, bool complete) {
    rec_.lines++;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty()) return;
    if (!complete) { // the run was cut short while this line was written
        rec_.cut++;
        return;
    }
    split(text, fields_);
    const auto &f = fields_;
    std::string tag(f[0]);
    auto skip = [&] {
        rec_.skipped++;
        if (rec_.skipped_samples.size() < max_skipped_samples)
            rec_.skipped_samples.emplace_back(text.substr(0, 200));
    };
    auto damaged = [&] { rec_.damaged++; };
    long long n = 0;
    if (tag == "AAA" && f.size() >= 2) {
        rec_.aaa.emplace(std::string(f[1]), std::string(rest_after(text, 2)));
        if (f[1] == "snapshots" && f.size() >= 3 && whole_number(f[2], 0, max_snapshot, n))
            expected_ = static_cast<size_t>(n);
    } else if (tag == "BBBP" && f.size() >= 3) {
        std::string_view rest = rest_after(text, 2);
        size_t q = rest.find(",\"");
        if (!whole_number(f[1], 0, max_bbbp, n)) {
            damaged();
        } else if (q != std::string_view::npos) {
            std::string_view body = rest.substr(q + 2);
            if (!body.empty() && body.back() == '"') body.remove_suffix(1);
            rec_.bbbp.push_back(
                {static_cast<long>(n), std::string(rest.substr(0, q)), std::string(body)});
        }
    } else if (tag == "ZZZZ" && f.size() >= 4 && snapshot_number(f[1])) {
        int at = slot(snapshot_number(f[1]));
        if (rec_.times[at] < 0) rec_.times[at] = snapshot_time(f[2], f[3]);
    } else if (tag == "ZZZT" && f.size() == 4 && snapshot_number(f[1])) {
        double when = utc_time(f[2]), interval = number(f[3]);
        // An interval is a few hours at most; a day's worth is plenty of room.
        if (std::isnan(when) || !(interval >= 0 && interval <= 86400 * 366.0)) {
            damaged();
        } else {
            int at = slot(snapshot_number(f[1]));
            rec_.precise[at] = when;
            rec_.intervals[at] = interval;
        }
    } else if (tag == "ERROR" && f.size() >= 2) {
        std::string_view msg = rest_after(text, 2);
        while (!msg.empty() && msg.front() == ' ') msg.remove_prefix(1);
        rec_.errors.push_back({std::string(f[1]), std::string(msg)});
    } else if (text == "sleep got interrupted") {
        rec_.interrupted_sleeps++;
    } else if (text.substr(0, 8) == "ret was " || text.substr(0, 10) == "errno was ") {
        // the two lines that follow an interrupted sleep
    } else if (tag == "TOP" && f.size() >= 2 && !f[1].empty() &&
               (f[1][0] == '%' || f[1][0] == '+')) {
        // header lines
    } else if (tag == "TOP" && f.size() >= 14 && all_digits(f[1]) && snapshot_number(f[2])) {
        if (!whole_number(f[1], 0, max_pid, n)) return damaged();
        top_row r;
        r.pid = static_cast<int>(n);
        r.snap = slot(snapshot_number(f[2]));
        for (int i = 0; i < 10; i++) r.values[i] = number(f[3 + i]);
        r.command = std::string(rest_after(text, 13));
        rec_.top.push_back(std::move(r));
    } else if (tag == "UARG" && f.size() >= 2 && f[1] == "+Time") {
        // header line
    } else if (tag == "UARG" && f.size() >= 5 && snapshot_number(f[1]) && all_digits(f[2])) {
        if (!whole_number(f[2], 0, max_pid, n)) return damaged();
        rec_.uarg.emplace(static_cast<int>(n), std::string(rest_after(text, 4)));
    } else if (tag == "CGROUP" && f.size() >= 3 && f[2] == "Cgroup" && !snapshot_number(f[1])) {
        rec_.cgroup_title = std::string(f[1]);
        cgroup_columns_.assign(f.begin() + 3, f.end());
    } else if (tag == "CGROUP" && f.size() >= 3 && snapshot_number(f[1])) {
        values_of(f, 3, values_);
        rec_.cgroups[std::string(f[2])].add(slot(snapshot_number(f[1])), values_.data(),
                                            values_.size(), true);
    } else if (tag == "BBBG") {
        // The disk groups' members (their values are in the DG lines); a
        // group of more than 128 goes on in a line of its own.
        if (f.size() >= 3 && f[1] != "000") {
            std::string name(f[2]);
            bool more = !rec_.groups.empty() && name == rec_.groups.back().name + " continued";
            if (!more) rec_.groups.push_back({name, {}});
            for (size_t i = 3; i < f.size(); i++) rec_.groups.back().members.emplace_back(f[i]);
        }
    } else if (plain_table_tag(tag) < 0) {
        damaged();
    } else if ((disk_kind(tag) || plain_table_tag(tag)) && f.size() >= 2) {
        if (!table_line(tag, f, disk_kind(tag) != nullptr)) skip();
    } else {
        skip();
    }
}

recording parser::finish() {
    for (const char *kind : disk_kinds) {
        std::vector<std::pair<int, table *>> order;
        size_t len = std::strlen(kind);
        for (auto &[tag, t] : groups_)
            if (disk_kind(tag) == kind)
                order.emplace_back(group_index(std::string_view(tag).substr(len)), &t);
        if (order.empty()) continue;
        std::stable_sort(order.begin(), order.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<table *> parts;
        parts.reserve(order.size());
        for (auto &o : order) parts.push_back(o.second);
        rec_.tables[kind] = merge_groups(parts);
    }
    // The zone of the recording: its wall clock against UTC, to a quarter hour.
    for (size_t i = 0; i < rec_.times.size() && !rec_.zone_known; i++)
        if (rec_.times[i] >= 0 && !std::isnan(rec_.precise[i])) {
            double diff = static_cast<double>(rec_.times[i]) - rec_.precise[i];
            rec_.zone_offset = static_cast<long>(std::lround(diff / 900.0)) * 900;
            rec_.zone_known = true;
        }
    // Only the first CPU's raw tick lines carry a header of their own.
    if (const table *all = rec_.find("CPUTICKS_ALL"))
        for (auto &[tag, t] : rec_.tables)
            if (tag.substr(0, 8) == "CPUTICKS" && t.columns.empty()) t.columns = all->columns;
    for (auto &[path, t] : rec_.cgroups) t.columns = cgroup_columns_;
    // Past 999 the line numbers grow a digit, and sort no longer keeps their order.
    std::stable_sort(rec_.bbbp.begin(), rec_.bbbp.end(),
                     [](const bbbp_line &a, const bbbp_line &b) { return a.number < b.number; });
    groups_.clear();
    return std::move(rec_);
}

recording parse_recording(std::string_view text) {
    parser p;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        // Text without a final newline is treated as cut short, the same as in read_recording.
        if (nl == std::string_view::npos) {
            p.line(text, false);
            break;
        }
        p.line(text.substr(0, nl));
        text.remove_prefix(nl + 1);
    }
    return p.finish();
}

bool read_recording(const char *path, recording &out) {
    bool standard_input = std::strcmp(path, "-") == 0;
    FILE *f = standard_input ? stdin : std::fopen(path, "re");
    if (!f) return false;
    parser p;
    char *buf = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&buf, &cap, f)) > 0) {
        bool complete = buf[n - 1] == '\n';
        p.line(std::string_view(buf, complete ? n - 1 : n), complete);
    }
    // A directory opens, and then fails to read (EISDIR), as does a bad disk.
    int read_error = std::ferror(f) ? errno : 0;
    std::free(buf);
    if (!standard_input) std::fclose(f);
    out = p.finish();
    errno = read_error;
    return read_error == 0;
}

int parser::slot(int number) {
    auto [it, fresh] = slots_.emplace(number, static_cast<int>(rec_.numbers.size()));
    if (fresh) {
        rec_.numbers.push_back(number);
        rec_.times.push_back(-1);
        rec_.precise.push_back(NAN);
        rec_.intervals.push_back(NAN);
    }
    return it->second;
}

std::vector<int> recording::snapshots() const {
    std::vector<int> s;
    for (size_t i = 0; i < times.size(); i++)
        if (times[i] >= 0 || !std::isnan(precise[i])) s.push_back(static_cast<int>(i));
    std::sort(s.begin(), s.end(), [this](int a, int b) { return numbers[a] < numbers[b]; });
    return s;
}

int recording::slot_of(int number) const {
    // A linear search, as slots follow the order of appearance and not of number.
    auto it = std::find(numbers.begin(), numbers.end(), number);
    return it == numbers.end() ? -1 : static_cast<int>(it - numbers.begin());
}

double recording::when(int slot) const {
    if (!std::isnan(precise[slot])) return precise[slot];
    return static_cast<double>(times[slot] - (zone_known ? zone_offset : 0));
}

bool recording::has_precise() const {
    return std::any_of(precise.begin(), precise.end(), [](double p) { return !std::isnan(p); });
}

const table *recording::find(const std::string &tag) const {
    // Looks up without creating an entry, unlike operator[], so asking for an absent table does
    // not add one.
    auto it = tables.find(tag);
    return it == tables.end() ? nullptr : &it->second;
}

std::string recording::value(const std::string &key) const {
    auto it = aaa.find(key);
    // A missing key and an empty value look the same to the caller.
    return it == aaa.end() ? std::string() : it->second;
}

namespace {

std::vector<double> whole_second_gaps(const recording &rec, const std::vector<int> &snaps) {
    double interval = std::atof(rec.value("interval").c_str());
    std::vector<double> g(snaps.size(), interval > 0 ? interval : NAN);
    for (size_t i = 1; i < snaps.size(); i++) {
        long long a = rec.times[snaps[i - 1]], b = rec.times[snaps[i]];
        if (a >= 0 && b > a) g[i] = static_cast<double>(b - a);
    }
    return g;
}

} // namespace

double recording::timebase() const {
    for (const auto &b : bbbp)
        if (b.name == "/proc/cpuinfo" && b.text.rfind("timebase", 0) == 0) {
            auto colon = b.text.find(':');
            return colon == std::string::npos ? 0 : std::atof(b.text.c_str() + colon + 1);
        }
    return 0;
}

std::vector<double> measured_intervals(const recording &rec, const std::vector<int> &snaps) {
    auto g = whole_second_gaps(rec, snaps);
    for (size_t i = 0; i < snaps.size(); i++) {
        double iv = rec.intervals[snaps[i]];
        if (iv > 0) g[i] = iv;
    }
    return g;
}

std::vector<double> snapshot_gaps(const recording &rec, const std::vector<int> &snaps) {
    auto g = whole_second_gaps(rec, snaps);
    for (size_t i = 1; i < snaps.size(); i++) {
        int a = snaps[i - 1], b = snaps[i];
        double iv = rec.intervals[b];
        if (iv > 0 && rec.numbers[b] == rec.numbers[a] + 1)
            g[i] = iv;
        else if (!std::isnan(rec.precise[a]) && !std::isnan(rec.precise[b]) &&
                 rec.precise[b] > rec.precise[a])
            g[i] = rec.precise[b] - rec.precise[a];
    }
    return g;
}

} // namespace report
