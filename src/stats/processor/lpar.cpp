#include "stats/processor/lpar.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/kernel_file.h"
#include "kernel/proc_cache.h"
#include "kernel/system.h"
#include "record/line.h"
#include "record/record.h"
#include "screen/screen.h"
#include "stats/processor/processor.h"

lparcfg_info lparcfg;
int lpar_read_ok = 0;
lpar_figures lpar_figs;
// Reopened at every reading, as the partition file always was.
kernel_file lparcfg_file("/proc/ppc64/lparcfg", kernel_file::reopen);
// Decided at start: only a PowerPC kernel has the partition file, so a
// machine of another kind without it at start is not asked every pass.
static bool lpar_file_possible = true;

static char lpar_first_rows[50][80];
static std::unique_ptr<char[][80]> lpar_more_rows;
char (*lpar_buffer)[80] = lpar_first_rows;
int lpar_rows = 50;
int lpar_count = 0;

void lpar_buffer_grow() {
    int rows = lpar_rows * 2;
    std::unique_ptr<char[][80]> more(new char[rows][80]);
    memcpy(more.get(), lpar_buffer, sizeof(lpar_buffer[0]) * static_cast<size_t>(lpar_rows));
    lpar_more_rows = std::move(more);
    lpar_buffer = lpar_more_rows.get();
    lpar_rows = rows;
}

const char *locate(const char *s) {
    size_t len = strlen(s);
    for (int i = 0; i < lpar_count; i++)
        if (strncmp(lpar_buffer[i], s, len) == 0) return lpar_buffer[i];
    return "";
}

void lpar_read_lines(std::string_view text) {
    text_lines in(text);
    lpar_count = 0;
    for (;;) {
        if (lpar_count == lpar_rows) lpar_buffer_grow();
        if (!in.next(lpar_buffer[lpar_count], 79)) break;
        lpar_count++;
    }
}

int proc_lparcfg() {
    if (!lpar_file_possible || lparcfg_file.read() != kread::ok) {
        // The next reading starts afresh: its growth would cover the
        // missed intervals too, and be divided by one of them.
        lparcfg.purr = 0;
        lparcfg.pool_idle_time = 0;
        return 0;
    }
    lpar_read_lines(lparcfg_file.view());
    lparcfg_parse(&lparcfg);
    return 1;
}

// The cast matters: isalnum is undefined for a negative char other than EOF.
static bool key_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The key must end where the line's key ends: unallocated_capacity would
// otherwise read the unallocated_capacity_weight line, which comes first.
const char *lpar_key_line(const char *key) {
    size_t len = strlen(key);
    for (int i = 0; i < lpar_count; i++) {
        const char *s = lpar_buffer[i];
        // A match of len characters means s[len] is at worst the terminating zero, so the test
        // stays inside the string. For the key MinEntCap, the line MinEntCapPerVP=10 is passed
        // over because the next character is P.
        if (strncmp(s, key, len) == 0 && !key_char(s[len])) return s;
    }
    return "";
}

// The negative codes come back in the same channel as real values and are stored in the fields
// like them. A missing key is silent, while a line that is present but malformed is reported on
// stderr.
long long read_longlong(const char *key) {
    const char *line = lpar_key_line(key);
    if (!*line) return -999;
    const char *eq = strchr(line, '=');
    if (!eq) {
        fprintf(stderr, "read_long_long failed returned line=%s\n", line);
        return -2;
    }
    long long v;
    int n = sscanf(eq + 1, "%lld", &v);
    if (n != 1) {
        fprintf(stderr, "sscanf for %s failed returned = %d line=%s\n", key, n, line);
        return -1;
    }
    return v;
}

// An int field keeps the low 32 bits of the value read.
static int read_int(const char *key) { return static_cast<int>(read_longlong(key)); }

// A text whose line is missing keeps what the previous reading stored. The width of 15 leaves room
// for the terminating zero in the 16-byte fields.
static void parse_texts(lparcfg_info *l) {
    const char *s = lpar_key_line("lparcfg");
    if (*s) sscanf(s, "lparcfg %15s", l->version_string);
    s = lpar_key_line("serial_number");
    if (*s) sscanf(s, "serial_number=%15s", l->serial_number);
    s = lpar_key_line("system_type");
    if (*s) sscanf(s, "system_type=%15s", l->system_type);
}

static void parse_config(lparcfg_info *l) {
    l->partition_id = read_int("partition_id");
    l->BoundThrds = read_int("BoundThrds");
    l->CapInc = read_int("CapInc");
    l->DisWheRotPer = read_longlong("DisWheRotPer");
    l->MinEntCap = read_int("MinEntCap");
    l->MinEntCapPerVP = read_int("MinEntCapPerVP");
    l->MinMem = read_int("MinMem");
    l->DesMem = read_int("DesMem");
    l->MinProcs = read_int("MinProcs");
    l->partition_max_entitled_capacity = read_int("partition_max_entitled_capacity");
    l->system_potential_processors = read_int("system_potential_processors");
    l->partition_entitled_capacity = read_int("partition_entitled_capacity");
    l->system_active_processors = read_int("system_active_processors");
    l->pool_capacity = read_int("pool_capacity");
    l->unallocated_capacity_weight = read_int("unallocated_capacity_weight");
    l->capacity_weight = read_int("capacity_weight");
    l->capped = read_int("capped");
    l->unallocated_capacity = read_int("unallocated_capacity");
}

// The growth of a counter, wrapping at the ends of the range like the
// kernel's own counters instead of overflowing.
static long long counter_diff(long long now, long long saved) {
    // Unsigned subtraction is defined for every pair: from the largest long long to the smallest,
    // the growth comes out as 1.
    return static_cast<long long>(static_cast<unsigned long long>(now) -
                                  static_cast<unsigned long long>(saved));
}

// For both counters the order is fixed: save the old value, read the new one, then subtract.
// Reading first would lose the old value and make each difference 0. On a first reading the
// difference is the whole counter, which lpar_rate discards because the saved value is 0.
void lparcfg_parse(lparcfg_info *l) {
    parse_texts(l);
    parse_config(l);
    l->pool_idle_saved = l->pool_idle_time;
    l->pool_idle_time = read_longlong("pool_idle_time");
    l->pool_idle_diff = counter_diff(l->pool_idle_time, l->pool_idle_saved);
    l->pool_num_procs = read_int("pool_num_procs");
    l->purr_saved = l->purr;
    l->purr = read_longlong("purr");
    l->purr_diff = counter_diff(l->purr, l->purr_saved);
    l->partition_active_processors = read_int("partition_active_processors");
    l->partition_potential_processors = read_int("partition_potential_processors");
    l->shared_processor_mode = read_int("shared_processor_mode");
}

long long find_timebase(const char *const *line, int lines) {
    long long tb = 0;
    for (int i = 0; i < lines - 1; i++) {
        if (strncmp(line[i], "timebase", 8) != 0) continue;
        // Blanks in the format match any run of white space, so a tab before the colon is
        // accepted. The first timebase line decides, and an unreadable number on it gives 0.
        if (sscanf(line[i], "timebase : %lld", &tb) != 1) tb = 0;
        break;
    }
    return tb;
}

// A first reading (nothing saved, or a missing value saved) has no interval
// to cover, and without a time base there is nothing to divide by.
double lpar_rate(long long diff, long long saved, long long timebase, double elapsed) {
    if (saved <= 0 || timebase <= 0 || elapsed <= 0) return 0.0;
    // Ticks over ticks per second give processor seconds, and dividing by elapsed gives
    // processors. With a time base of 512000000, a growth of 1536000000 ticks in 2 seconds is 3
    // processor seconds, or 1.5 processors.
    return static_cast<double>(diff) / static_cast<double>(timebase) / elapsed;
}

static const char *true_false(int v) { return v ? "true" : "false"; }

static void lpar_failed_rows() {
    mvwprintw(padlpar, 2, 0, "Reading data from /proc/ppc64/lparcfg failed");
    mvwprintw(padlpar, 3, 0, "Either run as the root user or ");
    mvwprintw(padlpar, 4, 0, "as the root user run: chmod ugo+r /proc/ppc64/lparcfg");
}

// Capacities are held in hundredths of a processor, so an entitlement of 250 is shown as 2.50.
// Processor counts and weights are shown unscaled.
static void lpar_config_rows(const lparcfg_info &l) {
    mvwprintw(padlpar, 1, 0, "LPAR=%d  SerialNumber=%s  Type=%s", l.partition_id, l.serial_number,
              l.system_type);
    mvwprintw(padlpar, 2, 0, "Flags:      Shared-CPU=%-5s  Capped=%-5s",
              true_false(l.shared_processor_mode), true_false(l.capped));
    mvwprintw(padlpar, 3, 0, "Systems CPU Pool=%8.2f          Active=%8.2f    Total=%8.2f",
              double(l.pool_capacity), double(l.system_active_processors),
              double(l.system_potential_processors));
    mvwprintw(padlpar, 4, 0, "LPARs CPU    Min=%8.2f     Entitlement=%8.2f      Max=%8.2f",
              l.MinEntCap / 100.0, l.partition_entitled_capacity / 100.0,
              l.partition_max_entitled_capacity / 100.0);
    mvwprintw(padlpar, 5, 0, "Virtual CPU  Min=%8.2f          VP Now=%8.2f      Max=%8.2f",
              double(l.MinProcs), double(l.partition_active_processors),
              double(l.partition_potential_processors));
    mvwprintw(padlpar, 6, 0, "Memory       Min= unknown             Now=%8.2f      Max=%8.2f",
              double(l.MinMem), double(l.DesMem));
    mvwprintw(padlpar, 7, 0, "Other     Weight=%8.2f   UnallocWeight=%8.2f Capacity=%8.2f",
              double(l.capacity_weight), double(l.unallocated_capacity_weight), l.CapInc / 100.0);
    mvwprintw(padlpar, 8, 0, "      BoundThrds=%8.2f UnallocCapacity=%8.2f  Increment",
              double(l.BoundThrds), double(l.unallocated_capacity));
}

static void lpar_use_row(const lpar_figures &f) {
    switch (f.use) {
    case lpar_use::no_purr:
        mvwprintw(padlpar, 9, 0,
                  "lparcfg: purr field always zero, upgrade to SLES9+sp1 or RHEL4+u1");
        return;
    case lpar_use::waiting: mvwprintw(padlpar, 9, 0, "Please wait gathering data"); return;
    case lpar_use::rate: break;
    }
    mvwprintw(padlpar, 9, 0, "Physical CPU use=%8.3f ", f.physical);
    if (f.pool_idle_known) mvwprintw(padlpar, 9, 29, "PoolIdleTime=%8.2f", f.pool_idle);
    mvwprintw(padlpar, 9, 54, "[timebase=%lld]", f.cfg.timebase);
}

// The pad is cleared first: the failure rows and the full panel differ in
// length, and the file may become readable during the run.
void lpar_panel(pass_state &ps) {
    const lpar_figures &f = lpar_figs;
    werase(padlpar);
    section_title(padlpar, "LPAR Stats");
    if (!f.ok) {
        lpar_failed_rows();
    } else {
        lpar_config_rows(f.cfg);
        lpar_use_row(f);
    }
    place_panel(padlpar, 10, ps);
}

// No rrdtool form: the same line in an rrdtool recording.
void lpar_record(const pass_state &) {
    const lpar_figures &f = lpar_figs;
    if (!f.ok) return;
    const lparcfg_info &l = f.cfg;
    record_line line("LPAR", nullptr, line_csv_always);
    line.add("%9.6f", f.physical);
    for (int v : {l.capped, l.shared_processor_mode, l.system_potential_processors,
                  l.system_active_processors, l.pool_capacity})
        line.add("%d", v);
    for (double v : {l.MinEntCap / 100.0, l.partition_entitled_capacity / 100.0,
                     l.partition_max_entitled_capacity / 100.0})
        line.add("%.1f", v);
    for (int v : {l.MinProcs, l.partition_active_processors, l.partition_potential_processors,
                  l.capacity_weight, l.unallocated_capacity_weight, l.BoundThrds, l.MinMem,
                  l.unallocated_capacity})
        line.add("%d", v);
    line.add("%lld", l.pool_idle_time);
}

static void lpar_timebase() {
    lparcfg.timebase = 0;
    proc_read(P_CPUINFO);
    const proc_file &f = proc[P_CPUINFO];
    lparcfg.timebase = find_timebase(f.line.data(), f.lines);
}

void lpar_read(pass_state &ps) {
    if (lparcfg.timebase == -1) lpar_timebase();
    lpar_read_ok = proc_lparcfg();
    if (lpar_read_ok)
        ps.lpar_read.note(loop);
    else
        ps.lpar_read.failed();
}

lpar_figures lpar_figures_of(const lparcfg_info &l, bool ok, pass_state &ps) {
    lpar_figures f;
    f.ok = ok;
    if (!ok) return f;
    f.cfg = l;
    // The growth since a reading older than the last pass is no rate.
    f.physical =
        ps.lpar_read.baseline ? 0.0 : lpar_rate(l.purr_diff, l.purr_saved, l.timebase, ps.elapsed);
    f.pool_idle_known = l.pool_idle_time != -999 && l.pool_idle_saved != 0;
    f.pool_idle = lpar_rate(l.pool_idle_diff, l.pool_idle_saved, l.timebase, ps.elapsed);
    if (l.purr_diff == 0 || l.timebase <= 0) {
        f.use = lpar_use::no_purr;
    } else {
        // The first rate of the run waits a pass, whatever came before it.
        bool first = ps.lpar_wait.due();
        f.use = first || ps.lpar_read.baseline ? lpar_use::waiting : lpar_use::rate;
    }
    return f;
}

void lpar_compute(pass_state &ps) { lpar_figs = lpar_figures_of(lparcfg, lpar_read_ok != 0, ps); }

void lpar_header() {
    header_line("LPAR,Shared CPU LPAR Stats %s,PhysicalCPU,capped,shared_processor_mode,"
                "system_potential_processors,system_active_processors,pool_capacity,MinEntCap,"
                "partition_entitled_capacity,partition_max_entitled_capacity,MinProcs,"
                "partition_active_processors,partition_potential_processors,capacity_weight,"
                "unallocated_capacity_weight,BoundThrds,MinMem,unallocated_capacity,"
                "pool_idle_time",
                cfg.hostname);
}

void lpar_before_first_pass() {
    lparcfg.timebase = -1;
    char path[4096];
    lpar_file_possible =
        strncmp(cfg.run.uts.machine, "ppc", 3) == 0 ||
        (kpath_buf(path, sizeof(path), "/proc/ppc64/lparcfg") && access(path, F_OK) == 0);
}
