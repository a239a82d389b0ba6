#include "stats/processor/smp.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/proc_cache.h"
#include "record/line.h"
#include "record/record.h"

char cpu_line[52] = "+-------------------------------------------------+";
cpu_figures cpu_figs;
static first_use cputicks_header;

int tick_delta(long long now, long long then) {
    return static_cast<int>(static_cast<unsigned long long>(now) -
                            static_cast<unsigned long long>(then));
}

// Summed as the 32-bit counts they are; wrapping is defined, overflow would not be.
static int tick_sum(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

cpu_shares shares_of(const cpu_stat &now, const cpu_stat &then) {
    // A CPU offline at either reading has no interval to share out.
    if (is_absent(now) || is_absent(then)) return cpu_shares{0.0, 0.0, 0.0, 0.0};
    int du = tick_delta(now.user, then.user), ds = tick_delta(now.sys, then.sys);
    int dw = tick_delta(now.wait, then.wait), di = tick_delta(now.idle, then.idle);
    int total = tick_sum(tick_sum(du, ds), tick_sum(dw, di));
    // An interval without a tick has no shares; show it as zeros, not 0/0.
    if (total == 0) return cpu_shares{0.0, 0.0, 0.0, 0.0};
    double t = static_cast<double>(total);
    return cpu_shares{du / t * 100.0, ds / t * 100.0, dw / t * 100.0, di / t * 100.0};
}

int trunc_int(double x) {
    if (std::isnan(x)) return 0;
    if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(x);
}

// Wraps where long is 32-bit, as the tick counts themselves do.
cpu_ticks ticks_of(const cpu_stat &now, const cpu_stat &then) {
    if (is_absent(now) || is_absent(then)) return cpu_ticks{};
    long nice = tick_delta(now.nice, then.nice);
    long user = static_cast<long>(static_cast<unsigned long>(tick_delta(now.user, then.user)) -
                                  static_cast<unsigned long>(nice));
    return cpu_ticks{user,
                     tick_delta(now.sys, then.sys),
                     tick_delta(now.wait, then.wait),
                     tick_delta(now.idle, then.idle),
                     nice,
                     tick_delta(now.irq, then.irq),
                     tick_delta(now.softirq, then.softirq),
                     tick_delta(now.steal, then.steal)};
}

void smp_peak(int cpu_no, const cpu_shares &s) {
    if (s.user + s.sys + s.wait > cpu_peak[cpu_no]) {
        // The peak counts whole steps of two per cent, as the bars draw them.
        int steps = trunc_int(s.user) / 2 + trunc_int(s.sys) / 2 + trunc_int(s.wait) / 2;
        cpu_peak[cpu_no] = 2.0 * steps;
    }
}

// The CPU line of the comma-separated recording never holds a negative share
// or an idle share above 100; the rrdtool line takes the shares as computed.
void record_shares(int cpu_no, const cpu_shares &shares) {
    cpu_shares s = shares;
    if (s.user < 0 || s.sys < 0 || s.wait < 0 || s.idle < 0 || s.idle > 100)
        s = cpu_shares{0.0, 0.0, 0.0, 0.0};
    char tag[16];
    if (cpu_no == 0)
        snprintf(tag, sizeof(tag), "CPU_ALL");
    else
        snprintf(tag, sizeof(tag), "CPU%02d", cpu_no);
    record_line line(tag, nullptr);
    for (double v : {s.user, s.sys, s.wait, s.idle}) line.add("%.1lf", v);
    if (cpu_no == 0) {
        line.csv("%s", ""); // Busy: not measured
        line.csv("%d", cpus);
    }
}

// Only an rrdtool recording has these lines. The files are numbered from 00
// (file_no -1: the total's cpu.rrd), while the CPU tags start at 01.
static void record_rrd(int file_no, const cpu_shares &s) {
    char file[16];
    if (file_no < 0)
        snprintf(file, sizeof(file), "cpu");
    else
        snprintf(file, sizeof(file), "cpu%02d", file_no);
    record_line line(nullptr, file);
    for (double v : {s.user, s.sys, s.wait, s.idle}) line.add("%.1f", v);
}

// One character per 2 % of a share, in the share's colour.
static void bar(WINDOW *pad, int pair, char ch, double share) {
    int n = trunc_int(share * 0.5);
    if (pair) colour_on(pad, pair);
    for (int i = 0; i < n; i++) wprintw(pad, "%c", ch);
    if (pair) colour_off(pad);
}

void draw_shares(WINDOW *pad, int cpu_no, int row, const cpu_shares &s) {
    // Rows below the pad are dropped; a failed move would leave the bar to
    // be drawn wherever the cursor was.
    if (wmove(pad, row, 0) == ERR) return;
    if (cpu_no == 0)
        mvwprintw(pad, row, 0, "Avg");
    else
        mvwprintw(pad, row, 0, "%2d", cpu_no);
    mvwprintw(pad, row, 3, "%5.1lf", s.user);
    mvwprintw(pad, row, 9, "%5.1lf", s.sys);
    mvwprintw(pad, row, 15, "%5.1lf", s.wait);
    mvwprintw(pad, row, 22, "%5.1lf", s.idle);
    mvwprintw(pad, row, 27, "|");
    // A row whose shares draw nothing (no tick, or a negative share) must not
    // show what an earlier drawing left there.
    wclrtoeol(pad);
    bar(pad, 2, 'U', s.user);
    bar(pad, 3, 's', s.sys);
    bar(pad, 5, 'W', s.wait);
    bar(pad, 0, ' ', s.idle);
    mvwprintw(pad, row, 77, "|");
    int peak = 29 + trunc_int(cpu_peak[cpu_no] * 0.5);
    mvwprintw(pad, row, peak > 77 ? 77 : peak, ">");
}

void draw_ticks(WINDOW *pad, int cpu_no, int row, const cpu_ticks &t) {
    mvwprintw(pad, row, 0,
              "%02d usr=%4ld sys=%4ld wait=%4ld idle=%4ld steal=%2ld nice=%4ld irq=%2ld "
              "sirq=%2ld\n",
              cpu_no, t.user, t.sys, t.wait, t.idle, t.steal, t.nice, t.irq, t.softirq);
}

// The raw tick lines have the comma-separated form in an rrdtool recording too.
void record_ticks(int cpu_no, const cpu_ticks &t) {
    if (cputicks_header.due()) {
        header_line("CPUTICKS_ALL,AAA,user,sys,wait,idle,nice,irq,softirq,steal");
        header_line("CPUTICKS%02d,AAA,user,sys,wait,idle,nice,irq,softirq,steal", cpu_no);
    }
    char tag[24];
    if (cpu_no == 0)
        snprintf(tag, sizeof(tag), "CPUTICKS_ALL");
    else
        snprintf(tag, sizeof(tag), "CPUTICKS%02d", cpu_no);
    record_line line(tag, nullptr, line_csv_always);
    for (long v : {t.user, t.sys, t.wait, t.idle, t.nice, t.irq, t.softirq, t.steal})
        line.add("%ld", v);
}

void plot_smp(WINDOW *pad, int cpu_no, int row, double user, double kernel, double iowait,
              double idle) {
    cpu_shares s{user, kernel, iowait, idle};
    smp_peak(cpu_no, s);
    if (cfg.cursed)
        draw_shares(pad, cpu_no, row, s);
    else
        record_shares(cpu_no, s);
}

void save_smp(WINDOW *pad, int cpu_no, int row, long user, long kernel, long iowait, long idle,
              long nice, long irq, long softirq, long steal) {
    cpu_ticks t{user, kernel, iowait, idle, nice, irq, softirq, steal};
    if (cfg.cursed)
        draw_ticks(pad, cpu_no, row, t);
    else
        record_ticks(cpu_no, t);
}

void save_smp_reset() { cputicks_header.reset(); }

// The share of user and system ticks in the total's interval.
static double busy_of(const cpu_stat &now, const cpu_stat &then) {
    int du = tick_delta(now.user, then.user), ds = tick_delta(now.sys, then.sys);
    int dw = tick_delta(now.wait, then.wait), di = tick_delta(now.idle, then.idle);
    int busy_ticks = tick_sum(du, ds), total = tick_sum(busy_ticks, tick_sum(dw, di));
    return total == 0 ? 0.0 : busy_ticks / static_cast<double>(total) * 100.0;
}

static cpu_row row_of(const cpu_stat &now, const cpu_stat &then) {
    return cpu_row{shares_of(now, then), ticks_of(now, then)};
}

void cpu_read(pass_state &ps) {
    // Without the panel only the verbose check, on the screen, needs the counters.
    if (!cfg.show_smp && !(cfg.show_verbose && cfg.cursed)) return;
    // A reading made earlier in this pass was parsed by the section that made it.
    if (proc_read_pass(P_STAT)) proc_cpu();
    if (cfg.show_smp) ps.smp_read.note(loop);
}

void cpu_compute(pass_state &ps) {
    cpu_figures &f = cpu_figs;
    f.busy = busy_of(p->cpu_total, q->cpu_total);
    if (!cfg.show_smp) return;
    // The first drawing, and the first after the panel was off, has no
    // interval behind it for the CPUs.
    f.waiting = cfg.cursed && ps.smp_read.baseline;
    f.cpu.resize(static_cast<size_t>(cpus));
    for (int i = 0; i < cpus; i++) f.cpu[static_cast<size_t>(i)] = row_of(p->cpuN[i], q->cpuN[i]);
    f.total = row_of(p->cpu_total, q->cpu_total);
    // The peaks follow the bars; the peaks of CPUs below the pad are kept all the same.
    if (f.waiting || cfg.show_raw) return;
    for (int i = 0; i < cpus; i++) smp_peak(i + 1, f.cpu[static_cast<size_t>(i)].shares);
    if (!cfg.cursed || cpus > 1) smp_peak(0, f.total.shares);
}

static void smp_heading() {
    section_title(padsmp, "CPU Utilisation");
    mvwprintw(padsmp, 1, 27, "%s", cpu_line);
    mvwprintw(padsmp, 2, 0,
              "CPU  User%%  Sys%% Wait%% Idle|0          |25         |50          |75       100|");
}

static void smp_row(int cpu_no, int row, const cpu_row &r) {
    if (!cfg.show_raw)
        draw_shares(padsmp, cpu_no, row, r.shares);
    else
        draw_ticks(padsmp, cpu_no, row, r.ticks);
}

static void smp_panel(pass_state &ps) {
    const cpu_figures &f = cpu_figs;
    int n = static_cast<int>(f.cpu.size());
    smp_heading();
    for (int i = 0; i < n; i++) {
        if (f.waiting)
            mvwprintw(padsmp, i + 3, 27, "| Please wait gathering data");
        else
            smp_row(i + 1, i + 3, f.cpu[static_cast<size_t>(i)]);
    }
    mvwprintw(padsmp, n + 3, 27, "%s", cpu_line);
    bool average = n > 1;
    if (average) {
        if (!f.waiting) smp_row(0, n + 4, f.total);
        mvwprintw(padsmp, n + 5, 27, "%s", cpu_line);
    }
    place_panel(padsmp, average ? n + 6 : n + 4, ps);
}

static void verbose_cpu(double busy) {
    mvwprintw(padverb, 2, 0, "        -> CPU               %%busy %5.1f%%\t>80%%\t>90%%          ",
              busy);
    if (busy > 90) {
        colour_on(padverb, 4);
        mvwprintw(padverb, 2, 0, " DANGER");
    } else if (busy > 80) {
        colour_on(padverb, 6);
        mvwprintw(padverb, 2, 0, "Warning");
    } else {
        colour_on(padverb, 1);
        mvwprintw(padverb, 2, 0, "     OK");
    }
    colour_off(padverb);
}

void cpu_panel(pass_state &ps) {
    if (cfg.show_smp) smp_panel(ps);
    if (cfg.show_verbose) verbose_cpu(cpu_figs.busy);
}

// For each CPU its line, then the total's; in an rrdtool recording each
// tick line is followed by its CPU's rrdtool line, and the total's rrdtool
// line comes before its tick line.
void cpu_record(const pass_state &) {
    if (!cfg.show_smp) return;
    const cpu_figures &f = cpu_figs;
    for (size_t i = 0; i < f.cpu.size(); i++) {
        int cpu_no = static_cast<int>(i) + 1;
        if (cfg.show_raw)
            record_ticks(cpu_no, f.cpu[i].ticks);
        else
            record_shares(cpu_no, f.cpu[i].shares);
        record_rrd(static_cast<int>(i), f.cpu[i].shares);
    }
    record_rrd(-1, f.total.shares);
    if (cfg.show_raw)
        record_ticks(0, f.total.ticks);
    else
        record_shares(0, f.total.shares);
}

void cpu_header() {
    for (int n = 1; n <= cpus; n++)
        header_line("CPU%02d,CPU %d %s,User%%,Sys%%,Wait%%,Idle%%", n, n, cfg.run_name);
    header_line("CPU_ALL,CPU Total %s,User%%,Sys%%,Wait%%,Idle%%,Busy,CPUs", cfg.run_name);
}
