// The kernel section: run queue, rates of the kernel counters, load and uptime.
#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/counter.h"
#include "kernel/proc_cache.h"
#include "record/line.h"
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

kernel_figures kernel_figs;

void kernel_read(pass_state &ps) {
    // A reading made earlier in this pass was parsed by the section that made it.
    if (proc_read_pass(P_STAT)) proc_cpu();
    proc_read_pass(P_UPTIME);
    proc_read_pass(P_LOADAVG);
    proc_kernel();
    // A recording's first line has no interval behind it: the start-up
    // reading was made before the recording began.
    if (!cfg.cursed && ps.kernel_read.last == 0) ps.kernel_read.last = -1;
    ps.kernel_read.note(loop);
}

// A baseline reading has no interval behind it: its rates are 0. The
// recording's first line takes the counters of this reading alone, so that
// a counter the start-up reading lacked gives 0.0 there too.
void kernel_compute(pass_state &ps) {
    const cpu_stat &n = p->cpu_total;
    cpu_stat o = q->cpu_total;
    bool baseline = ps.kernel_read.baseline;
    if (baseline && !cfg.cursed) {
        o.ctxt = n.ctxt;
        o.procs = n.procs;
    }
    double elapsed = baseline ? 0.0 : ps.elapsed;
    kernel_figures &f = kernel_figs;
    f.running = n.running;
    f.ctxt = kernel_rate(n.ctxt, o.ctxt, elapsed);
    f.forks = kernel_rate(n.procs, o.procs, elapsed);
    f.intr = kernel_rate(n.intr, o.intr, elapsed);
    f.mins1 = n.mins1;
    f.mins5 = n.mins5;
    f.mins15 = n.mins15;
    f.up = split_seconds(n.uptime);
    f.idle = split_seconds(n.idletime);
    f.busy = busy_since_boot(n);
    f.times_known = true;
}

void kernel_panel(pass_state &ps) {
    const kernel_figures &f = kernel_figs;
    // Cleared first: a figure wider than its field leaves text behind when it
    // shrinks again.
    werase(padker);
    section_title(padker, "Kernel Stats");
    mvwprintw(padker, 1, 1, "RunQueue       %8lld   Load Average    CPU use since boot time",
              f.running);
    mvwprintw(padker, 2, 1,
              "ContextSwitch  %8.1f    1 mins %5.2f    Uptime Days=%3d Hours=%2d Mins=%2d", f.ctxt,
              double(f.mins1), f.up.days, f.up.hours, f.up.mins);
    mvwprintw(padker, 3, 1,
              "Forks          %8.1f    5 mins %5.2f    Idle   Days=%3d Hours=%2d Mins=%2d", f.forks,
              double(f.mins5), f.idle.days, f.idle.hours, f.idle.mins);
    mvwprintw(padker, 4, 1, "Interrupts     %8.1f   15 mins %5.2f    Average CPU use=%6.2f%%",
              f.intr, double(f.mins15), double(f.busy));
    if (!f.times_known) {
        mvwprintw(padker, 2, 44, "%-34s", "Uptime, idle time and CPU use");
        mvwprintw(padker, 3, 44, "%-34s", "since boot are not recorded");
        mvwprintw(padker, 4, 44, "%-34s", "");
    }
    place_panel(padker, 5, ps);
}

// Swap-in, syscall, read, write, exec, sem and msg are not collected here: -1.0.
void kernel_record(const pass_state &) {
    const kernel_figures &f = kernel_figs;
    record_line line("PROC", "proc");
    for (double v : {static_cast<double>(f.running), -1.0, f.ctxt, -1.0, -1.0, -1.0, f.forks, -1.0,
                     -1.0, -1.0})
        line.add("%.1f", v);
}

void proc_header() {
    header_line("PROC,Processes %s,Runnable,Swap-in,pswitch,syscall,read,write,fork,exec,sem,msg",
                cfg.run_name);
}
