// The pressure section, from /proc/pressure/cpu, memory, io and irq.
#include "stats/pressure/pressure.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/kernel_file.h"
#include "record/line.h"
#include "screen/screen.h"

const char *const psi_resource_names[psi_resource_count] = {"cpu", "memory", "io", "irq"};
const char *const psi_kind_names[psi_kind_count] = {"some", "full"};

namespace {

// The number after " key=" at s, with s moved past it: digits first, so that
// no sign, "nan" or "inf" passes for a figure.
bool take_average(const char *&s, const char *key, double *v) {
    size_t n = strlen(key);
    if (s[0] != ' ' || strncmp(s + 1, key, n) != 0 || s[n + 1] != '=') return false;
    s += n + 2;
    if (!isdigit(static_cast<unsigned char>(*s))) return false;
    char *end;
    *v = strtod(s, &end);
    s = end;
    return std::isfinite(*v);
}

bool take_total(const char *&s, unsigned long long *v) {
    if (strncmp(s, " total=", 7) != 0) return false;
    s += 7;
    if (!isdigit(static_cast<unsigned char>(*s))) return false;
    char *end;
    errno = 0;
    *v = strtoull(s, &end, 10);
    s = end;
    return errno == 0;
}

// One line after its kind word: the three averages and the total, and
// nothing else before the line's end.
bool parse_line_body(const char *s, psi_line &out) {
    psi_line l;
    if (!take_average(s, "avg10", &l.avg10) || !take_average(s, "avg60", &l.avg60) ||
        !take_average(s, "avg300", &l.avg300) || !take_total(s, &l.total))
        return false;
    while (*s == ' ' || *s == '\t') s++;
    if (*s != '\n' && *s != 0) return false;
    l.present = true;
    out = l;
    return true;
}

} // namespace

psi_file parse_pressure(const char *text) {
    psi_file f;
    f.read = true;
    for (const char *s = text; *s;) {
        for (int k = 0; k < psi_kind_count; k++) {
            size_t n = strlen(psi_kind_names[k]);
            if (!f.line[k].present && strncmp(s, psi_kind_names[k], n) == 0)
                parse_line_body(s + n, f.line[k]);
        }
        s = strchr(s, '\n');
        if (!s) break;
        s++;
    }
    return f;
}

bool pressure_rate(unsigned long long now, unsigned long long before, double elapsed,
                   double *us_per_second) {
    if (now < before || !(elapsed > 0)) return false;
    *us_per_second = static_cast<double>(now - before) / elapsed;
    return true;
}

static kernel_file psi_files[psi_resource_count] = {
    kernel_file("/proc/pressure/cpu"), kernel_file("/proc/pressure/memory"),
    kernel_file("/proc/pressure/io"), kernel_file("/proc/pressure/irq")};
// Why each file was not read in this pass: the absent ones are said once.
static kread psi_state[psi_resource_count];

// Each file on its own: one that fails gives its next reading no interval.
void pressure_read(pass_state &ps) {
    for (int r = 0; r < psi_resource_count; r++) {
        psi_state[r] = psi_files[r].read();
        if (psi_state[r] == kread::ok) {
            p->psi.res[r] = parse_pressure(psi_files[r].text());
            ps.psi_read[r].note(loop);
        } else {
            p->psi.res[r] = psi_file();
            ps.psi_read[r].failed();
        }
    }
}

pressure_figures psi_figs;
static first_use psi_header;
static bool said_file[psi_resource_count], said_line[psi_resource_count][psi_kind_count];

// The absences met for the first time: every file at once is said as one.
static void pressure_absences(pressure_figures &f) {
    bool all = true, any_said = false;
    for (int r = 0; r < psi_resource_count; r++) {
        all = all && f.file_absent[r];
        any_said = any_said || said_file[r];
    }
    f.all_absent_new = all && !any_said;
    for (int r = 0; r < psi_resource_count; r++) {
        f.file_absent_new[r] = !f.all_absent_new && f.file_absent[r] && !said_file[r];
        said_file[r] = said_file[r] || f.file_absent[r];
        for (int k = 0; k < psi_kind_count; k++) {
            bool missing =
                p->psi.res[r].read && !p->psi.res[r].line[k].present && psi_kind_exists(r, k);
            f.line_absent_new[r][k] = missing && !said_line[r][k];
            said_line[r][k] = said_line[r][k] || missing;
        }
    }
}

// A kind's rate needs its line in both readings of two passes in a row.
void pressure_compute(pass_state &ps) {
    pressure_figures &f = psi_figs;
    f.any = false;
    for (int r = 0; r < psi_resource_count; r++) {
        const psi_file &now = p->psi.res[r], &before = q->psi.res[r];
        f.any = f.any || now.read;
        f.file_absent[r] = psi_state[r] == kread::absent;
        for (int k = 0; k < psi_kind_count; k++) {
            // A line the kernel never has is not read even if a file had it.
            const psi_line none, &a = psi_kind_exists(r, k) ? now.line[k] : none;
            const psi_line &b = psi_kind_exists(r, k) ? before.line[k] : none;
            psi_figure &g = f.fig[r][k];
            g = {a.present, a.avg10, a.avg60, a.avg300, false, 0};
            if (a.present && b.present && before.read && !ps.psi_read[r].baseline)
                g.has_rate = pressure_rate(a.total, b.total, ps.elapsed, &g.stall_us);
        }
    }
    pressure_absences(f);
}

// A kind's four figures at column col: the averages, then the share of the
// interval stalled, "-" until there is an interval.
static void psi_block(int row, int col, const psi_figure &g) {
    if (!g.present) {
        mvwprintw(padpsi, row, col, "%33s", "not in this kernel");
        return;
    }
    mvwprintw(padpsi, row, col, "%10.2f %6.2f %6.2f", g.avg10, g.avg60, g.avg300);
    if (g.has_rate)
        wprintw(padpsi, " %7.2f%%", g.stall_us / 1e4);
    else
        wprintw(padpsi, " %8s", "-");
}

void pressure_panel(pass_state &ps) {
    const pressure_figures &f = psi_figs;
    werase(padpsi);
    section_title(padpsi, "Pressure Stall Information");
    if (!f.any) {
        bool all = true;
        for (bool a : f.file_absent) all = all && a;
        mvwprintw(padpsi, 1, 2,
                  all ? "No pressure stall information: /proc/pressure is absent"
                      : "No pressure stall information: /proc/pressure cannot be read");
        mvwprintw(padpsi, 2, 2, "(kernels before 4.20 have none, nor a kernel booted with psi=0)");
        place_panel(padpsi, 3, ps);
        return;
    }
    mvwprintw(padpsi, 1, 0,
              "Resource  Some:avg10  avg60 avg300 interval  Full:avg10  avg60 avg300 interval");
    for (int r = 0; r < psi_resource_count; r++) {
        int row = 2 + r;
        mvwprintw(padpsi, row, 0, "%-10s", psi_resource_names[r]);
        if (f.file_absent[r]) {
            wprintw(padpsi, "not in this kernel: no /proc/pressure/%s", psi_resource_names[r]);
        } else if (!p->psi.res[r].read) {
            wprintw(padpsi, "/proc/pressure/%s cannot be read", psi_resource_names[r]);
        } else {
            for (int k = 0; k < psi_kind_count; k++)
                if (psi_kind_exists(r, k)) psi_block(row, 10 + 35 * k, f.fig[r][k]);
        }
    }
    mvwprintw(padpsi, 6, 0,
              "avg: %% of the last 10, 60, 300 s; interval: %% of the last interval stalled");
    place_panel(padpsi, 7, ps);
}

// Every absence once as a note; the line holds every resource and kind the
// kernel keeps (irq has no "some"), a figure that is not there left empty.
void pressure_record(const pass_state &) {
    const pressure_figures &f = psi_figs;
    if (f.all_absent_new) record_note("no pressure stall information: /proc/pressure is absent");
    for (int r = 0; r < psi_resource_count; r++) {
        const char *name = psi_resource_names[r];
        if (f.file_absent_new[r])
            record_note("no pressure stall information for %s: /proc/pressure/%s is absent", name,
                        name);
        for (int k = 0; k < psi_kind_count; k++)
            if (f.line_absent_new[r][k])
                record_note("no %s line in /proc/pressure/%s", psi_kind_names[k], name);
    }
    if (!f.any) return;
    if (psi_header.due())
        header_line("PSI,Pressure Stall Information %s,"
                    "cpu_some_avg10,cpu_some_avg60,cpu_some_avg300,cpu_some_us_per_s,"
                    "cpu_full_avg10,cpu_full_avg60,cpu_full_avg300,cpu_full_us_per_s,"
                    "memory_some_avg10,memory_some_avg60,memory_some_avg300,memory_some_us_per_s,"
                    "memory_full_avg10,memory_full_avg60,memory_full_avg300,memory_full_us_per_s,"
                    "io_some_avg10,io_some_avg60,io_some_avg300,io_some_us_per_s,"
                    "io_full_avg10,io_full_avg60,io_full_avg300,io_full_us_per_s,"
                    "irq_full_avg10,irq_full_avg60,irq_full_avg300,irq_full_us_per_s",
                    cfg.run_name);
    record_line line("PSI", "psi");
    for (int r = 0; r < psi_resource_count; r++)
        for (int k = 0; k < psi_kind_count; k++) {
            const psi_figure &g = f.fig[r][k];
            if (!psi_kind_exists(r, k)) continue;
            if (g.present) {
                line.add("%.2f", g.avg10);
                line.add("%.2f", g.avg60);
                line.add("%.2f", g.avg300);
            } else {
                line.none();
                line.none();
                line.none();
            }
            if (g.has_rate)
                line.add("%.1f", g.stall_us);
            else
                line.none();
        }
}

void pressure_reset() {
    psi_header.reset();
    psi_figs = pressure_figures();
    for (int r = 0; r < psi_resource_count; r++) {
        psi_files[r].close();
        psi_state[r] = kread::absent;
        said_file[r] = false;
        for (bool &s : said_line[r]) s = false;
    }
}
