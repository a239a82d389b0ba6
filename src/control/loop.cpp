#include "control/loop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <new>
#include <unistd.h>

#include "control/replay.h"
#include "control/sections.h"
#include "control/signals.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "core/status.h"
#include "kernel/kernel_file.h"
#include "kernel/proc_cache.h"
#include "kernel/system.h"
#include "metrics/io.h"
#include "metrics/latest.h"
#include "metrics/publish.h"
#include "metrics/push.h"
#include "metrics/serve.h"
#include "metrics/sink.h"
#include "record/config.h"
#include "record/header.h"
#include "record/line.h"
#include "record/record.h"
#include "screen/help.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "stats/processor/cpu.h"
#include "stats/processor/processor.h"

template <typename T> static T *alloc_table(long n, const char *what) {
    size_t count = n < 1 ? 1 : static_cast<size_t>(n);
    void *mem = calloc(count, sizeof(T));
    if (!mem) {
        fprintf(stderr, "zolt: out of memory allocating %ld entries for %s\n", n, what);
        exit(status_no_memory);
    }
    return static_cast<T *>(mem);
}

static void handle_options(int argc, char **argv) {
    const char *arg = nullptr;
    switch (parse_options(argc, argv, &arg)) {
    case OPT_RUN: return;
    case OPT_HINT: hint(); exit(status_ok);
    case OPT_BAD_USAGE: hint(); exit(status_usage);
    case OPT_BAD_VALUE: fprintf(stderr, "%s\n", option_error()); exit(status_usage);
    case OPT_HELP: help(); exit(status_ok);
    case OPT_VERSION: printf("zolt verion %s\n", version); exit(status_ok);
    case OPT_CHDIR_FAILED:
        perror("changing directory failed");
        printf("Directory attempted was:%s\n", arg);
        exit(status_chdir_failed);
    case OPT_NAME_TOO_LONG:
        fprintf(stderr, "zolt: output file name is longer than 511 characters: %.60s...\n", arg);
        exit(status_no_file);
    }
}

static void baseline() {
    cpu_count();
    for (data &d : database) d.cpuN = alloc_table<cpu_stat>(max_cpus, "the CPU records");
    proc_read(P_STAT);
    proc_cpu();
    proc_read(P_UPTIME);
    proc_read(P_LOADAVG);
    proc_kernel();
    q->cpu_total = p->cpu_total;
    // Each CPU's first interval starts here too, not at boot.
    std::copy(p->cpuN, p->cpuN + max_cpus, q->cpuN);

    for (data &d : database) d.dk = alloc_table<dsk_stat>(cfg.diskmax, "the disk table");
    disk_busy_peak = alloc_table<double>(cfg.diskmax, "the disk peaks");
    disk_rate_peak = alloc_table<double>(cfg.diskmax, "the disk peaks");
    cpu_peak = alloc_table<double>(max_cpus + 1L, "the CPU peaks");

    int n = getprocs(0);
    for (data &d : database) {
        d.procs = alloc_table<procsinfo>(n, "the process table");
        d.nprocs = n;
    }
    topper_table = alloc_table<topper>(cfg.topper_size, "the process ranking");

    if (!proc_disk(0.0)) zolt_stop(status_bad_disk_io);
    std::copy(p->dk, p->dk + std::clamp(disks, 0, cfg.diskmax), q->dk);
    if (cfg.dgroup_loaded && !load_dgroup(p->dk)) zolt_stop(status_no_dgroup);
    proc_net();
    std::copy(p->ifnets, p->ifnets + std::clamp(networks, 0, 32), q->ifnets);
    std::fill(net_read_peak, net_read_peak + 32, 0.0);
    std::fill(net_write_peak, net_write_peak + 32, 0.0);
}

void zolt_stop(int status) {
    screen_close();
    exit(status);
}

// Without a sleep that works the loop would only spin and write: end the run.
[[noreturn]] static void no_way_to_sleep(int err) {
    if (cfg.cursed) screen_close();
    if (fp) {
        fprintf(fp, "ERROR,T%04d, zolt cannot sleep (%s: %s) - recording ends\n", loop + 1,
                sleep_ways, strerror(err));
        record_commit();
    }
    fprintf(stderr, "zolt: cannot sleep between snapshots (%s: %s)\n", sleep_ways, strerror(err));
    exit(status_no_sleep);
}

// The sleep between snapshots; with an endpoint or a pusher on, they are
// served in it, up to the same deadline.
static slept wait_step(sleep_deadline &d, unsigned *left, int *err) {
    return metrics_io_on() ? metrics_io_sleep_until(d, left, err) : sys_sleep_until(d, left, err);
}

// The endpoint and the pusher start before the recording forks into the
// background, so that an address in use is said to the one who asked.
static void start_fleet() {
    std::string err;
    if (cfg.fleet.listen) {
        listen_address at;
        web_config config;
        parse_listen(cfg.fleet.listen, &at, &err);
        if (cfg.fleet.web_config && !read_web_config(cfg.fleet.web_config, &config, &err)) {
            fprintf(stderr, "%s\n", err.c_str());
            exit(status_usage);
        }
        if (!serve_start(at, cfg.fleet.web_config ? &config : nullptr, &err)) {
            fprintf(stderr, "%s\n", err.c_str());
            exit(status_no_endpoint);
        }
        want_metrics();
    }
    if (cfg.fleet.push) {
        push_target to;
        parse_push_url(cfg.fleet.push, &to, &err);
        push_limits limits;
        limits.queue = static_cast<size_t>(cfg.fleet.push_queue);
        if (!push_start(to, limits, &err)) {
            fprintf(stderr, "%s\n", err.c_str());
            exit(status_usage);
        }
        want_metrics();
    }
}

// The first interval of a recording or of the serve-only mode, from the
// start-up reading; the clients are served in it. The serve-only mode also
// takes its signals there (a recording takes them as before, in the loop).
static void first_interval(bool take_signals) {
    sleep_deadline until = sys_deadline(1);
    unsigned left;
    int err = 0;
    for (;;) {
        slept r = wait_step(until, &left, &err);
        if (r == slept::done) break;
        if (r == slept::impossible) no_way_to_sleep(err);
        if (!take_signals) continue;
        signal_work();
        if (stop_pending) break;
    }
}

// The serve-only mode's start: the first pass's interval, as a recording's.
static void start_serving() { first_interval(true); }

static void start_recording(int argc, char **argv) {
    struct tm named = record_open();
    if (cfg.run.zolt_start) {
        timer = sys_time();
        child_start(CHLD_START, cfg.run.zolt_start, cfg.run.time_stamp_type, 1, timer);
    }
    if (cfg.show_aaa) record_aaa(argc, argv, named);
    fflush(nullptr);
    record_commit();
    write_fixed_headers();
    config_capture();
    fflush(nullptr);
    record_started();
    first_interval(false);
}

static void pass_top(pass_state &ps) {
    proc_pass_start();
    signal_work();
    if (loop == 3)
        for (int i = 0; i <= max_cpus; i++) cpu_peak[i] = 0.0;
    p->time = doubletime();
    ps.elapsed = p->time - q->time;
    timer = p->tv.tv_sec; // the recorded times are those of the same reading
    ps.now = p->tv;
    localtime_r(&timer, &ps.tim);
    if (cfg.cursed) {
        screen_title(ps);
        return;
    }
    if (cfg.run.zolt_snap && loop % cfg.run.zolt_one_in == 0)
        child_start(CHLD_SNAP, cfg.run.zolt_snap, cfg.run.time_stamp_type, loop, timer);
    if (!cfg.show_rrd && !cfg.fleet.no_record) {
        record_zzzz(ps);
        record_zzzt(ps);
    }
    fflush(nullptr);
    ps.x = 0;
}

// A kernel file that exists but cannot be read is said once, in the
// recording among the lines of the pass that met it (start-up's in the first).
// On the screen, standard error has said the files that cannot be opened.
static void say_kernel_failures() {
    for (const std::string &text : kernel_failures_take())
        if (cfg.fleet.no_record)
            sys_say((text + "\n").c_str());
        else if (!cfg.cursed)
            record_note("%s", text.c_str());
}

static void wait_interactive() {
    metrics_io_pass_end();
    if (cfg.seconds <= 0 && metrics_io_on()) metrics_io_now();
    for (int i = 0; i < cfg.seconds; i++) {
        sleep_deadline second = sys_deadline(1);
        unsigned left;
        int err;
        for (;;) {
            slept r = wait_step(second, &left, &err);
            if (r == slept::done) break;
            if (r == slept::impossible) no_way_to_sleep(err);
            // A resized screen is blank until the next pass draws it: draw it now.
            if (signal_work()) return;
        }
        if (signal_work()) break;
        poll_result keys = checkinput();
        if (keys == poll_quit) zolt_stop(status_ok);
        if (keys == poll_handled) break;
    }
}

static void wait_recording() {
    metrics_io_pass_end();
    fflush(nullptr);
    record_commit();
    // A SIGINT that came during the pass must not wait for the whole interval.
    signal_work();
    // A stop asked for during the pass: no pass follows, so no wait either.
    // Without a wait (-s 0) the clients are still served between passes.
    if (cfg.seconds <= 0 || stop_pending) {
        if (metrics_io_on()) metrics_io_now();
        return;
    }
    sleep_deadline until = sys_deadline(static_cast<unsigned>(cfg.seconds));
    // A flood of signals must not flood the file: one report per sleep.
    bool reported = false;
    for (;;) {
        unsigned left = 0;
        int err = 0;
        slept r = wait_step(until, &left, &err);
        if (r == slept::done) break;
        if (r == slept::impossible) no_way_to_sleep(err);
        signal_work();
        if (!reported && fp) {
            fprintf(fp, "sleep got interrupted\n");
            fprintf(fp, "ret was %d\n", static_cast<int>(left));
            fprintf(fp, "errno was %d\n", err);
            record_commit();
            reported = true;
        }
        if (stop_pending) break;
    }
}

[[noreturn]] static void end_of_run() {
    if (cfg.cursed) screen_close();
    record_commit(); // the end command sees the whole recording
    if (cfg.run.zolt_end) {
        child_start(CHLD_END, cfg.run.zolt_end, cfg.run.time_stamp_type, loop, timer);
        // The whole pause, even when the command's own end cuts the sleep
        // short; without a way to sleep only the pause is lost, not the run.
        int err;
        sys_sleep_whole(5, &err);
    }
    fflush(nullptr);
    record_commit();
    exit(status_ok);
}

// Descriptors 0-2 are always open (on /dev/null when the caller closed one),
// so that no file zolt opens takes their place and is read or written as if
// it were the terminal; descriptors inherited above them reach no child.
static void tidy_descriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int got = open("/dev/null", O_RDWR);
        // Without /dev/null a directory keeps the place: it reads and writes nothing.
        if (got < 0) got = open("/", O_RDONLY | O_DIRECTORY);
        if (got >= 0 && got != fd) close(got);
    }
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    long max = sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < std::min(max < 0 ? 1024L : max, 65536L); fd++) {
        int flags = fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
}

// Memory runs out the same way wherever it is asked for.
static void out_of_memory() {
    static const char text[] = "zolt: out of memory\n";
    if (write(2, text, sizeof(text) - 1) < 0) {}
    _exit(status_no_memory);
}

void zolt_main(int argc, char **argv) {
    tidy_descriptors();
    std::set_new_handler(out_of_memory);
    settings_reset();
    cfg.progname = base_name(argv[0]);
    read_environment();
    read_identity();
    proc_init();
    handle_options(argc, argv);
    apply_defaults();
    metrics_dump_setup();
    if (cfg.replay_file) replay_main(cfg.replay_file);
    start_fleet();

    switcher();
    p->time = doubletime();
    q->time = doubletime();
    find_release();
    baseline();
    switcher();
    signals_install();
    if (cfg.cursed)
        screen_setup();
    else if (cfg.fleet.no_record)
        start_serving();
    else
        start_recording(argc, argv);

    switcher();
    if (checkinput() == poll_quit) zolt_stop(status_ok);
    fflush(nullptr);
    pass_state ps;
    loop = 1;
    lpar_before_first_pass();
    metric_sink live;
    for (;;) {
        pass_top(ps);
        // Asked for again each pass: an endpoint or a pusher may start later.
        pass_writers writers = mode_writers(metrics_are_wanted() ? &live : nullptr);
        live.clear();
        for (const section &s : sections)
            if (s.gate()) section_pass(s, ps, writers);
        if (writers.metrics) metrics_pass_end(live, loop, ps.now);
        say_kernel_failures();
        if (cfg.cursed) {
            screen_end_of_pass(ps);
            wait_interactive();
        } else {
            wait_recording();
        }
        switcher();
        if (loop >= cfg.maxloops) break;
        loop++;
    }
    end_of_run();
}
