#include <cstdio>

#include "control/settings.h"
#include "control/snapshot.h"
#include "kernel/counter.h"
#include "kernel/proc_cache.h"
#include "record/record.h"
#include "screen/screen.h"
#include "stats/processor/processor.h"
#include "stats/processor/smp.h"

// Per second over the interval: the growth narrowed to float, as the counters
// have always been shown. A counter missing from either reading is unknown
// (-1.0); an interval of no time has no rate.
static double kernel_rate(long long now, long long before, double elapsed) {
    if (now < 0 || before < 0) return -1.0;
    if (elapsed <= 0) return 0.0;
    // Taken as the wrapping counters they are: a garbled reading must not
    // overflow, and one that wrapped at 2^32 grows by what it counted.
    auto then = static_cast<unsigned long long>(before);
    auto growth = static_cast<long long>(
        counter_unwrapped(static_cast<unsigned long long>(now), then) - then);
    return static_cast<double>(static_cast<float>(growth)) / elapsed;
}

struct kernel_rates {
    double ctxt, forks, intr;
};

// A baseline reading has no interval behind it: its rates are 0.
static kernel_rates rates_of(const pass_state &ps) {
    const cpu_stat &n = p->cpu_total, &o = q->cpu_total;
    double elapsed = ps.kernel_read.baseline ? 0.0 : ps.elapsed;
    return kernel_rates{kernel_rate(n.ctxt, o.ctxt, elapsed), kernel_rate(n.procs, o.procs, elapsed),
                        kernel_rate(n.intr, o.intr, elapsed)};
}

struct day_split {
    int days, hours, mins;
};

static day_split split_seconds(float t) {
    day_split d;
    // trunc_int: an uptime of garbage (inf, nan, 1e30) has no int to convert to.
    d.days = trunc_int(t / 60.0f / 60.0f / 24.0f);
    float r = t - static_cast<float>(d.days) * 86400.0f;
    d.hours = trunc_int(r / 60.0f / 60.0f);
    d.mins = trunc_int((r - static_cast<float>(d.hours) * 3600.0f) / 60.0f);
    return d;
}

// Busy share of the time since boot; nothing to show before uptime is read.
// The kernel sums the idle time over all CPUs: one CPU's worth is compared
// with the uptime. CPUs offline for a while can still leave the share a
// little outside 0 to 100, so it is held there.
static float busy_since_boot(const cpu_stat &c) {
    if (c.uptime <= 0.0f) return 0.0f;
    float idle = c.idletime / static_cast<float>(cpus > 0 ? cpus : 1);
    float busy = (c.uptime - idle) / c.uptime * 100.0f;
    return busy < 0.0f ? 0.0f : busy > 100.0f ? 100.0f : busy;
}

void kernel_panel(pass_state &ps) {
    const cpu_stat &n = p->cpu_total;
    kernel_rates r = rates_of(ps);
    day_split up = split_seconds(n.uptime), idle = split_seconds(n.idletime);
    // Cleared first: a figure wider than its field leaves text behind when it
    // shrinks again.
    werase(padker);
    section_title(padker, "Kernel Stats");
    mvwprintw(padker, 1, 1, "RunQueue       %8lld   Load Average    CPU use since boot time",
              n.running);
    mvwprintw(padker, 2, 1, "ContextSwitch  %8.1f    1 mins %5.2f    Uptime Days=%3d Hours=%2d Mins=%2d",
              r.ctxt, double(n.mins1), up.days, up.hours, up.mins);
    mvwprintw(padker, 3, 1, "Forks          %8.1f    5 mins %5.2f    Idle   Days=%3d Hours=%2d Mins=%2d",
              r.forks, double(n.mins5), idle.days, idle.hours,
              idle.mins);
    mvwprintw(padker, 4, 1, "Interrupts     %8.1f   15 mins %5.2f    Average CPU use=%6.2f%%",
              r.intr, double(n.mins15),
              double(busy_since_boot(n)));
    place_panel(padker, 5, ps);
}

void kernel_record(pass_state &ps) {
    // The first line has no interval behind it: its rates are 0.
    if (ps.proc_first_time) {
        q->cpu_total.ctxt = p->cpu_total.ctxt;
        q->cpu_total.procs = p->cpu_total.procs;
    }
    ps.proc_first_time = 0;
    double running = static_cast<double>(p->cpu_total.running);
    kernel_rates r = rates_of(ps);
    double pswitch = r.ctxt, fork = r.forks;
    // Swap-in, syscall, read, write, exec, sem and msg are not collected here.
    if (show_rrd)
        fprintf(fp, "rrdtool update proc.rrd %s:%.1f:%.1f:%.1f:%.1f:%.1f:%.1f:%.1f:%.1f:%.1f:%.1f\n",
                timestamp(loop, timer), running, -1.0, pswitch, -1.0, -1.0, -1.0, fork, -1.0, -1.0,
                -1.0);
    else
        fprintf(fp, "PROC,%s,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f\n",
                timestamp(loop, timer), running, -1.0, pswitch, -1.0, -1.0, -1.0, fork, -1.0, -1.0,
                -1.0);
}

void kernel_section(pass_state &ps) {
    // A reading made earlier in this pass was parsed by the section that made it.
    if (proc_read_pass(P_STAT)) proc_cpu();
    proc_read_pass(P_UPTIME);
    proc_read_pass(P_LOADAVG);
    proc_kernel();
    ps.kernel_read.note(loop);
    if (cursed)
        kernel_panel(ps);
    else
        kernel_record(ps);
}

void proc_header() {
    fprintf(fp, "PROC,Processes %s,Runnable,Swap-in,pswitch,syscall,read,write,fork,exec,sem,msg\n",
            run_name);
}
