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
// Room kept ahead for all tables together (512 MB), so that a file that
// claims too many snapshots cannot ask for more; past it tables grow as read.
constexpr size_t max_reserved_cells = size_t(1) << 26;

const char *const disk_kinds[] = {"DISKBUSY", "DISKREAD", "DISKWRITE", "DISKXFER", "DISKBSIZE"};

const char *const plain_tags[] = {"CPU_ALL", "CPUTICKS_ALL", "PROC",     "LPAR",     "MEM",
                                  "HUGEPAGES", "VM",         "DGBUSY",   "DGREAD",   "DGWRITE",
                                  "DGSIZE",  "DGXFER",       "NET",      "NETPACKET", "NFSCLIV2",
                                  "NFSSVRV2", "NFSCLIV3",    "NFSSVRV3", "JFSFILE"};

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
    size_t pos = 0;
    for (int i = 0; i < n; i++) {
        pos = s.find(',', pos);
        if (pos == std::string_view::npos) return {};
        pos++;
    }
    return s.substr(pos);
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

double number(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    double v = NAN;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return NAN;
    return v;
}

// Position of a disk group suffix: "" 0, "1" ... "15", "Too-Many-Disks" 16; -1 otherwise.
int group_index(std::string_view suffix) {
    if (suffix.empty()) return 0;
    if (suffix == "Too-Many-Disks") return 16;
    if (!all_digits(suffix) || suffix.size() > 2 || suffix[0] == '0') return -1;
    int n = std::stoi(std::string(suffix));
    return n <= 15 ? n : -1;
}

// The disk kind a tag belongs to ("DISKREAD" for "DISKREAD1"), or null.
const char *disk_kind(std::string_view tag) {
    for (const char *k : disk_kinds) {
        size_t len = std::strlen(k);
        if (tag.substr(0, len) == k && group_index(tag.substr(len)) >= 0) return k;
    }
    return nullptr;
}

bool plain_table_tag(std::string_view tag) {
    for (const char *t : plain_tags)
        if (tag == t) return true;
    if (tag.substr(0, 8) == "CPUTICKS") return all_digits(tag.substr(8));
    return tag.substr(0, 3) == "CPU" && all_digits(tag.substr(3));
}

void values_of(const std::vector<std::string_view> &f, size_t first, std::vector<double> &v) {
    size_t end = f.size();
    if (end > first && f.back().empty()) end--; // a line that ends with a comma
    v.clear();
    for (size_t i = first; i < end; i++) v.push_back(number(f[i]));
}

std::vector<std::string> columns_of(const std::vector<std::string_view> &f) {
    size_t end = f.size();
    if (end > 2 && f.back().empty()) end--;
    std::vector<std::string> c;
    for (size_t i = 2; i < end; i++) c.emplace_back(f[i]);
    return c;
}

// Appends the columns of one group's table to a merged kind.
void merge_group(table &into, const table &g) {
    size_t width = g.columns.size();
    for (const auto &sp : g.spans) width = std::max(width, static_cast<size_t>(sp.second));
    size_t base = into.columns.size();
    into.columns.insert(into.columns.end(), g.columns.begin(), g.columns.end());
    for (size_t i = g.columns.size(); i < width; i++) into.columns.push_back("disk" + std::to_string(base + i + 1));
    table merged;
    size_t slots = std::max(into.slots(), g.slots());
    std::vector<double> row;
    for (size_t s = 0; s < slots; s++) {
        int slot = static_cast<int>(s);
        bool here = g.width(slot) > 0;
        if (!here && !into.width(slot)) {
            merged.add(slot, nullptr, 0);
            continue;
        }
        row.assign(base + width, NAN);
        for (size_t i = 0; i < std::min(base, into.width(slot)); i++) row[i] = into.at(slot, i);
        for (size_t i = 0; i < width; i++) row[base + i] = g.at(slot, i);
        merged.add(slot, row.data(), row.size());
    }
    into.cells = std::move(merged.cells);
    into.spans = std::move(merged.spans);
    if (into.title.empty()) into.title = g.title;
}

} // namespace

int snapshot_number(std::string_view tag) {
    if (tag.size() < 2 || tag[0] != 'T' || !all_digits(tag.substr(1)) || tag.size() > 9) return 0;
    int n = std::stoi(std::string(tag.substr(1)));
    return n >= 1 && n <= max_snapshot ? n : 0;
}

long long snapshot_time(std::string_view hms, std::string_view date) {
    static const char *const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::string h(hms), d(date);
    struct tm tm = {};
    char mon[4] = {};
    char extra;
    if (std::sscanf(h.c_str(), "%2d:%2d:%2d%c", &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &extra) != 3) return -1;
    if (std::sscanf(d.c_str(), "%2d-%3[A-Za-z]-%4d%c", &tm.tm_mday, mon, &tm.tm_year, &extra) != 3) return -1;
    tm.tm_mon = -1;
    for (int i = 0; i < 12; i++)
        if (strcasecmp(mon, months[i]) == 0) tm.tm_mon = i;
    if (tm.tm_mon < 0 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60 || tm.tm_mday < 1 || tm.tm_mday > 31)
        return -1;
    tm.tm_year -= 1900;
    return static_cast<long long>(timegm(&tm));
}

bool parser::table_line(const std::string &tag, const std::vector<std::string_view> &f, bool grouped) {
    int snap = snapshot_number(f[1]);
    bool tagged = f[1].size() > 1 && f[1][0] == 'T' && all_digits(f[1].substr(1));
    if (tagged && snap == 0) return false; // a damaged snapshot tag, not a header
    table &t = grouped ? groups_[tag] : rec_.tables[tag];
    if (snap == 0) {
        auto cols = columns_of(f);
        if (t.columns.empty()) t.title = f.size() > 1 ? std::string(f[1]) : "";
        // A header written again with devices added last keeps the known columns.
        bool grows = cols.size() > t.columns.size() &&
                     std::equal(t.columns.begin(), t.columns.end(), cols.begin());
        if (grows)
            t.columns = cols;
        else if (cols != t.columns)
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
    if (spans.size() <= static_cast<size_t>(slot)) spans.resize(slot + 1, {0, 0});
    auto &sp = spans[slot];
    if (replace && sp.second == n) { // in place
        std::copy(v, v + n, cells.begin() + sp.first);
        return;
    }
    if (replace || sp.second == 0) {
        sp = {static_cast<uint32_t>(cells.size()), 0};
    } else if (sp.first + sp.second != cells.size()) {
        // Not the last row: it moves to the end, to grow there.
        size_t from = sp.first;
        sp.first = static_cast<uint32_t>(cells.size());
        for (size_t i = 0; i < sp.second; i++) cells.push_back(cells[from + i]);
    }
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
        if (rec_.skipped_samples.size() < max_skipped_samples) rec_.skipped_samples.emplace_back(text.substr(0, 200));
    };
    if (tag == "AAA" && f.size() >= 2) {
        rec_.aaa.emplace(std::string(f[1]), std::string(rest_after(text, 2)));
        if (f[1] == "snapshots" && f.size() >= 3 && all_digits(f[2]) && f[2].size() <= 8)
            expected_ = std::min<size_t>(std::stoul(std::string(f[2])), max_snapshot);
    } else if (tag == "BBBP" && f.size() >= 3) {
        std::string_view rest = rest_after(text, 2);
        size_t q = rest.find(",\"");
        if (q != std::string_view::npos) {
            std::string_view body = rest.substr(q + 2);
            if (!body.empty() && body.back() == '"') body.remove_suffix(1);
            rec_.bbbp.push_back({std::atol(std::string(f[1]).c_str()), std::string(rest.substr(0, q)), std::string(body)});
        }
    } else if (tag == "ZZZZ" && f.size() >= 4 && snapshot_number(f[1])) {
        int at = slot(snapshot_number(f[1]));
        if (rec_.times[at] < 0) rec_.times[at] = snapshot_time(f[2], f[3]);
    } else if (tag == "ERROR" && f.size() >= 2) {
        std::string_view msg = rest_after(text, 2);
        while (!msg.empty() && msg.front() == ' ') msg.remove_prefix(1);
        rec_.errors.push_back({std::string(f[1]), std::string(msg)});
    } else if (text == "sleep got interrupted") {
        rec_.interrupted_sleeps++;
    } else if (text.substr(0, 8) == "ret was " || text.substr(0, 10) == "errno was ") {
        // the two lines that follow an interrupted sleep
    } else if (tag == "TOP" && f.size() >= 2 && !f[1].empty() && (f[1][0] == '%' || f[1][0] == '+')) {
        // header lines
    } else if (tag == "TOP" && f.size() >= 14 && all_digits(f[1]) && snapshot_number(f[2])) {
        top_row r;
        r.pid = std::stoi(std::string(f[1]));
        r.snap = slot(snapshot_number(f[2]));
        for (int i = 0; i < 10; i++) r.values[i] = number(f[3 + i]);
        r.command = std::string(rest_after(text, 13));
        rec_.top.push_back(std::move(r));
    } else if (tag == "UARG" && f.size() >= 2 && f[1] == "+Time") {
        // header line
    } else if (tag == "UARG" && f.size() >= 5 && snapshot_number(f[1]) && all_digits(f[2])) {
        rec_.uarg.emplace(std::stoi(std::string(f[2])), std::string(rest_after(text, 4)));
    } else if (tag == "BBBG") {
        // the disk groups' members; their values are in the DG lines
    } else if ((disk_kind(tag) || plain_table_tag(tag)) && f.size() >= 2) {
        if (!table_line(tag, f, disk_kind(tag) != nullptr)) skip();
    } else {
        skip();
    }
}

recording parser::finish() {
    for (const char *kind : disk_kinds) {
        std::vector<std::pair<int, const table *>> parts;
        size_t len = std::strlen(kind);
        for (const auto &[tag, t] : groups_)
            if (disk_kind(tag) == kind) parts.emplace_back(group_index(std::string_view(tag).substr(len)), &t);
        std::sort(parts.begin(), parts.end());
        for (const auto &part : parts) merge_group(rec_.tables[kind], *part.second);
    }
    // Only the first CPU's raw tick lines carry a header of their own.
    if (const table *all = rec_.find("CPUTICKS_ALL"))
        for (auto &[tag, t] : rec_.tables)
            if (tag.substr(0, 8) == "CPUTICKS" && t.columns.empty()) t.columns = all->columns;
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
    std::free(buf);
    if (!standard_input) std::fclose(f);
    out = p.finish();
    return true;
}

int parser::slot(int number) {
    auto [it, fresh] = slots_.emplace(number, static_cast<int>(rec_.numbers.size()));
    if (fresh) {
        rec_.numbers.push_back(number);
        rec_.times.push_back(-1);
    }
    return it->second;
}

std::vector<int> recording::snapshots() const {
    std::vector<int> s;
    for (size_t i = 0; i < times.size(); i++)
        if (times[i] >= 0) s.push_back(static_cast<int>(i));
    std::sort(s.begin(), s.end(), [this](int a, int b) { return numbers[a] < numbers[b]; });
    return s;
}

int recording::slot_of(int number) const {
    auto it = std::find(numbers.begin(), numbers.end(), number);
    return it == numbers.end() ? -1 : static_cast<int>(it - numbers.begin());
}

const table *recording::find(const std::string &tag) const {
    auto it = tables.find(tag);
    return it == tables.end() ? nullptr : &it->second;
}

std::string recording::value(const std::string &key) const {
    auto it = aaa.find(key);
    return it == aaa.end() ? std::string() : it->second;
}

} // namespace report
