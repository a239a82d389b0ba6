#include "stats/processor/smp.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "control/settings.h"
#include "control/snapshot.h"
#include "kernel/proc_cache.h"
#include "record/record.h"
#include "stats/processor/processor.h"

char cpu_line[52] = "+-------------------------------------------------+";
static int firsttime = 1; // the raw tick header lines are not written yet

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

static void update_peak(int cpu_no, double user, double kernel, double iowait) {
    if (user + kernel + iowait > cpu_peak[cpu_no])
        cpu_peak[cpu_no] =
            2.0 * (trunc_int(user) / 2 + trunc_int(kernel) / 2 + trunc_int(iowait) / 2);
}

static void record_shares(int cpu_no, double user, double kernel, double iowait, double idle) {
    if (user < 0 || kernel < 0 || iowait < 0 || idle < 0 || idle > 100)
        user = kernel = iowait = idle = 0.0;
    if (cpu_no == 0)
        fprintf(fp, "CPU_ALL,%s,%.1lf,%.1lf,%.1lf,%.1lf,,%d\n", timestamp(loop, timer), user,
                kernel, iowait, idle, cpus);
    else
        fprintf(fp, "CPU%02d,%s,%.1lf,%.1lf,%.1lf,%.1lf\n", cpu_no, timestamp(loop, timer), user,
                kernel, iowait, idle);
}

// One character per 2 % of a share, in the share's colour.
static void bar(WINDOW *pad, int pair, char ch, double share) {
    int n = trunc_int(share * 0.5);
    if (pair) colour_on(pad, pair);
    for (int i = 0; i < n; i++) wprintw(pad, "%c", ch);
    if (pair) colour_off(pad);
}

static void draw_shares(WINDOW *pad, int cpu_no, int row, double user, double kernel,
                        double iowait, double idle) {
    // Rows below the pad are dropped; a failed move would leave the bar to
    // be drawn wherever the cursor was.
    if (wmove(pad, row, 0) == ERR) return;
    if (cpu_no == 0)
        mvwprintw(pad, row, 0, "Avg");
    else
        mvwprintw(pad, row, 0, "%2d", cpu_no);
    mvwprintw(pad, row, 3, "%5.1lf", user);
    mvwprintw(pad, row, 9, "%5.1lf", kernel);
    mvwprintw(pad, row, 15, "%5.1lf", iowait);
    mvwprintw(pad, row, 22, "%5.1lf", idle);
    mvwprintw(pad, row, 27, "|");
    // A row whose shares draw nothing (no tick, or a negative share) must not
    // show what an earlier drawing left there.
    wclrtoeol(pad);
    bar(pad, 2, 'U', user);
    bar(pad, 3, 's', kernel);
    bar(pad, 5, 'W', iowait);
    bar(pad, 0, ' ', idle);
    mvwprintw(pad, row, 77, "|");
    int peak = 29 + trunc_int(cpu_peak[cpu_no] * 0.5);
    mvwprintw(pad, row, peak > 77 ? 77 : peak, ">");
}

void plot_smp(WINDOW *pad, int cpu_no, int row, double user, double kernel, double iowait,
              double idle) {
    if (show_rrd) return;
    update_peak(cpu_no, user, kernel, iowait);
    if (cursed)
        draw_shares(pad, cpu_no, row, user, kernel, iowait, idle);
    else
        record_shares(cpu_no, user, kernel, iowait, idle);
}

void save_smp(WINDOW *pad, int cpu_no, int row, long user, long kernel, long iowait, long idle,
              long nice, long irq, long softirq, long steal) {
    if (cursed) {
        mvwprintw(pad, row, 0,
                  "%02d usr=%4ld sys=%4ld wait=%4ld idle=%4ld steal=%2ld nice=%4ld irq=%2ld "
                  "sirq=%2ld\n",
                  cpu_no, user, kernel, iowait, idle, steal, nice, irq, softirq);
        return;
    }
    if (firsttime) {
        fprintf(fp, "CPUTICKS_ALL,AAA,user,sys,wait,idle,nice,irq,softirq,steal\n");
        fprintf(fp, "CPUTICKS%02d,AAA,user,sys,wait,idle,nice,irq,softirq,steal\n", cpu_no);
        firsttime = 0;
    }
    if (cpu_no == 0)
        fprintf(fp, "CPUTICKS_ALL,%s,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld\n", timestamp(loop, timer),
                user, kernel, iowait, idle, nice, irq, softirq, steal);
    else
        fprintf(fp, "CPUTICKS%02d,%s,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld\n", cpu_no,
                timestamp(loop, timer), user, kernel, iowait, idle, nice, irq, softirq, steal);
}

void save_smp_reset() { firsttime = 1; }

// The raw ticks of one record over the interval; user without nice.
static void save_ticks(int cpu_no, int row, const cpu_stat &now, const cpu_stat &then) {
    if (is_absent(now) || is_absent(then)) {
        save_smp(padsmp, cpu_no, row, 0, 0, 0, 0, 0, 0, 0, 0);
        return;
    }
    long nice = tick_delta(now.nice, then.nice);
    // Wraps where long is 32-bit, as the tick counts themselves do.
    long user = static_cast<long>(static_cast<unsigned long>(tick_delta(now.user, then.user)) -
                                  static_cast<unsigned long>(nice));
    save_smp(padsmp, cpu_no, row, user,
             tick_delta(now.sys, then.sys), tick_delta(now.wait, then.wait),
             tick_delta(now.idle, then.idle), nice, tick_delta(now.irq, then.irq),
             tick_delta(now.softirq, then.softirq), tick_delta(now.steal, then.steal));
}

static void smp_heading() {
    section_title(padsmp, "CPU Utilisation");
    mvwprintw(padsmp, 1, 27, "%s", cpu_line);
    mvwprintw(padsmp, 2, 0,
              "CPU  User%%  Sys%% Wait%% Idle|0          |25         |50          |75       100|");
}

static void smp_cpu(int i, bool waiting) {
    const cpu_stat &now = p->cpuN[i], &then = q->cpuN[i];
    cpu_shares s = shares_of(now, then);
    if (waiting)
        mvwprintw(padsmp, i + 3, 27, "| Please wait gathering data");
    else if (!show_raw)
        plot_smp(padsmp, i + 1, i + 3, s.user, s.sys, s.wait, s.idle);
    else
        save_ticks(i + 1, i + 3, now, then);
    // The rrd files are numbered from 00, the CPU tags from 01.
    if (show_rrd)
        fprintf(fp, "rrdtool update cpu%02d.rrd %s:%.1f:%.1f:%.1f:%.1f\n", i,
                timestamp(loop, timer), s.user, s.sys, s.wait, s.idle);
}

static void smp_total(bool waiting) {
    cpu_shares t = shares_of(p->cpu_total, q->cpu_total);
    if (show_rrd)
        fprintf(fp, "rrdtool update cpu.rrd %s:%.1f:%.1f:%.1f:%.1f\n", timestamp(loop, timer),
                t.user, t.sys, t.wait, t.idle);
    if (waiting) return;
    if (!show_raw)
        plot_smp(padsmp, 0, cpus + 4, t.user, t.sys, t.wait, t.idle);
    else
        save_ticks(0, cpus + 4, p->cpu_total, q->cpu_total);
}

static void smp_pass(pass_state &ps) {
    if (cursed) smp_heading();
    // A reading made earlier in this pass was parsed by the section that made it.
    if (proc_read_pass(P_STAT)) proc_cpu();
    ps.smp_read.note(loop);
    // The first drawing, and the first after the panel was off, has no
    // interval behind it for the CPUs.
    bool waiting = cursed && (ps.smp_first_time || ps.smp_read.baseline);
    for (int i = 0; i < cpus; i++) smp_cpu(i, waiting);
    if (cursed) mvwprintw(padsmp, cpus + 3, 27, "%s", cpu_line);
    bool average = !cursed || cpus > 1;
    if (average) smp_total(waiting);
    if (!cursed) return;
    if (average) mvwprintw(padsmp, cpus + 5, 27, "%s", cpu_line);
    place_panel(padsmp, average ? cpus + 6 : cpus + 4, ps);
    ps.smp_first_time = 0;
}

void verbose_cpu(const cpu_stat &now, const cpu_stat &then) {
    int du = tick_delta(now.user, then.user), ds = tick_delta(now.sys, then.sys);
    int dw = tick_delta(now.wait, then.wait), di = tick_delta(now.idle, then.idle);
    int busy_ticks = tick_sum(du, ds), total = tick_sum(busy_ticks, tick_sum(dw, di));
    double busy = total == 0 ? 0.0 : busy_ticks / static_cast<double>(total) * 100.0;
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

void cpu_section(pass_state &ps) {
    if (show_smp) smp_pass(ps);
    if (!show_verbose || !cursed) return;
    // Without the panel nothing has read the counters in this pass.
    if (!show_smp) {
        if (proc_read_pass(P_STAT)) proc_cpu();
    }
    verbose_cpu(p->cpu_total, q->cpu_total);
}

void cpu_header() {
    for (int n = 1; n <= cpus; n++)
        fprintf(fp, "CPU%02d,CPU %d %s,User%%,Sys%%,Wait%%,Idle%%\n", n, n, run_name);
    fprintf(fp, "CPU_ALL,CPU Total %s,User%%,Sys%%,Wait%%,Idle%%,Busy,CPUs\n", run_name);
}
