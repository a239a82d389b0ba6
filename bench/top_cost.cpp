// Prints what one pass of the top-processes section costs on this machine's
// /proc, first as it is, then with 1,000 and with 10,000 extra sleeping
// processes that the benchmark starts itself and stops at the end. A pass is
// split into reading the process table and ranking it (matching each process
// with its previous record, sorting, the TOP lines).
// Usage: zolt_bench_top [passes]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "core/snapshot.h"
#include "record/record.h"
#include "stats/processes/processes.h"

static std::vector<pid_t> children;

static void start_sleepers(size_t total) {
    while (children.size() < total) {
        pid_t pid = fork();
        if (pid < 0) {
            perror("fork");
            exit(1);
        }
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL); // gone with the benchmark
            for (;;) pause();
        }
        children.push_back(pid);
    }
}

static void stop_sleepers() {
    for (pid_t pid : children) kill(pid, SIGKILL);
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    children.clear();
}

static double now_us() {
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

struct cost {
    double read_us, rank_us;
    int procs, ranked;
};

// `passes` passes after a first one that only takes the baseline.
static cost measure(int passes) {
    const double elapsed = 2.0;
    int q_n = top_read();
    std::swap(p, q);
    cost c = {0, 0, 0, 0};
    for (int i = 0; i < passes; i++) {
        double t0 = now_us();
        int n = top_read();
        double t1 = now_us();
        top_rank(n, q_n, elapsed, false);
        top_record(pass_state{});
        int k = top_figs.ranked;
        double t2 = now_us();
        c.read_us += t1 - t0;
        c.rank_us += t2 - t1;
        c.procs = n;
        c.ranked = k;
        q_n = n;
        std::swap(p, q);
    }
    c.read_us /= passes;
    c.rank_us /= passes;
    return c;
}

int main(int argc, char **argv) {
    int passes = argc > 1 ? atoi(argv[1]) : 10;
    if (passes < 1) passes = 1;
    settings_reset();
    cfg.cursed = 0;
    cfg.show_top = 1;
    cfg.show_topmode = top_perf;
    fp = fopen("/dev/null", "we");
    p = &database[0];
    q = &database[1];
    for (data *d : {p, q}) {
        d->procs = static_cast<procsinfo *>(calloc(1, sizeof(procsinfo)));
        d->nprocs = 1;
    }
    topper_table =
        static_cast<topper *>(calloc(static_cast<size_t>(cfg.topper_size) + 1, sizeof(topper)));

    printf("%-8s %9s %9s %12s %12s %12s %14s %12s\n", "extra", "processes", "ranked", "read us",
           "rank us", "pass us", "us per process", "descriptors");
    double base = 0, per[2] = {0, 0};
    const size_t extras[] = {0, 1000, 10000};
    for (size_t i = 0; i < 3; i++) {
        start_sleepers(extras[i]);
        cost c = measure(passes);
        double pass = c.read_us + c.rank_us;
        printf("%-8zu %9d %9d %12.0f %12.0f %12.0f %14.2f %12d\n", extras[i], c.procs, c.ranked,
               c.read_us, c.rank_us, pass, pass / c.procs, proc_files_held());
        if (i == 0)
            base = pass;
        else
            per[i - 1] = pass - base;
    }
    stop_sleepers();
    printf("growth of the cost of the extra processes from 1,000 to 10,000: %.1f-fold\n",
           per[0] > 0 ? per[1] / per[0] : 0.0);
    return 0;
}
