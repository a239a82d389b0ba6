// Micro-benchmarks of the hot paths of a recording pass: the cache read and
// split, each collector's parse, matching and ranking 10,000 processes, and
// one recording pass of each section. The kernel files are the repository's
// fixtures (a 256-CPU machine, 300 disks, the modern machine's files), copied
// into a data root of their own, so a change's effect shows without the noise
// of whole runs on a shared machine. The figures are printed; nothing fails.
// Usage: zolt_bench_micro [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "control/sections.h"
#include "core/pass.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "kernel/proc_cache.h"
#include "metrics/sink.h"
#include "record/record.h"
#include "stats/memory/memory.h"
#include "stats/network/network.h"
#include "stats/processes/processes.h"
#include "stats/processor/cpu.h"
#include "stats/processor/lpar.h"
#include "stats/processor/processor.h"
#include "stats/storage/disk_index.h"
#include "stats/storage/storage.h"

namespace {

std::string slurp(const std::string &fixture) {
    std::ifstream in(std::string(ZOLT_FIXTURES) + "/" + fixture);
    if (!in) {
        fprintf(stderr, "missing fixture %s\n", fixture.c_str());
        exit(1);
    }
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The path must hold a slash, since the part before the last one is the directory to make, and no
// single quote, which would end the quoting in the shell command. The output stream is a
// temporary, so the file is flushed and closed before the function returns.
void write_file(const std::string &path, const std::string &text) {
    std::string dir = path.substr(0, path.rfind('/'));
    std::string cmd = "mkdir -p '" + dir + "'";
    if (system(cmd.c_str()) != 0) exit(1);
    std::ofstream(path) << text;
}

// Data roots: the modern machine, and the same with a 256-CPU /proc/stat.
std::string modern_root, big_root;

// 300 disks: the fixture's lines repeated under other names.
std::string many_disks() {
    std::string out;
    for (int i = 0; i < 300; i++) {
        char line[200];
        // The two letters count in base 26 and give each of the 300 rows its own name: row 0 is
        // sdaa, row 27 is sdbb, and row 299, with 299 / 26 = 11 and 299 % 26 = 13, is sdln.
        snprintf(line, sizeof(line),
                 "   8 %7d sd%c%c %d 120 %d 3000 %d 40 %d 500 0 %d 3500 0 0 0 0 0 0\n", i,
                 'a' + i / 26 % 26, 'a' + i % 26, 1000 + i, 80000 + i * 3, 500 + i, 40000 + i, 9);
        out += line;
    }
    return out;
}

void make_roots() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zolt-micro.XXXXXX";
    if (!mkdtemp(tmpl)) exit(1);
    std::string top = tmpl;
    modern_root = top + "/modern";
    big_root = top + "/big";
    for (const std::string &r : {modern_root, big_root}) {
        write_file(r + "/proc/uptime", slurp("modern/uptime.1"));
        write_file(r + "/proc/loadavg", slurp("modern/loadavg.1"));
        write_file(r + "/proc/meminfo", slurp("modern/meminfo.1"));
        write_file(r + "/proc/vmstat", slurp("modern/vmstat.1"));
        write_file(r + "/proc/cpuinfo", slurp("modern/cpuinfo"));
        write_file(r + "/proc/version", slurp("modern/version"));
        write_file(r + "/proc/net/dev", slurp("network/net_dev.2"));
        write_file(r + "/etc/mtab", slurp("modern/mtab"));
    }
    write_file(modern_root + "/proc/stat", slurp("modern/stat.1"));
    write_file(modern_root + "/proc/diskstats", slurp("modern/diskstats.1"));
    write_file(big_root + "/proc/stat", slurp("big-smp/stat.1"));
    write_file(big_root + "/proc/diskstats", many_disks());
}

void use_root(const std::string &root) {
    // The last argument asks for overwriting: benchmarks switch between roots in one process, and
    // each must replace the root left by the one before.
    setenv("ZOLT_ROOT", root.c_str(), 1);
    proc_init();
}

// The lines of a text, split as the cache splits them.
struct split_text {
    std::vector<char> buf;
    // These point into buf, so a copied split_text would still point at the characters of the one
    // it was copied from.
    std::vector<char *> line;
    int lines;
    explicit split_text(const std::string &text) : buf(text.begin(), text.end()) {
        buf.push_back(0);
        lines = split_lines(buf.data(), text.size(), line);
    }
};

// --- the cache ---

void BM_cache_read_split(benchmark::State &state, const std::string *root, int slot) {
    use_root(*root);
    for (auto _ : state) {
        proc_read(slot);
        benchmark::DoNotOptimize(proc[slot].lines);
    }
    state.counters["lines"] = proc[slot].lines;
}
// Registration happens before main, while both root strings are still empty. The benchmark gets
// the address and reads the string only when it runs, after make_roots has filled it.
BENCHMARK_CAPTURE(BM_cache_read_split, stat_256_cpus, &big_root, P_STAT);
BENCHMARK_CAPTURE(BM_cache_read_split, meminfo, &modern_root, P_MEMINFO);
BENCHMARK_CAPTURE(BM_cache_read_split, uptime, &modern_root, P_UPTIME);

// --- the collectors' parsers ---

void start_machine(const std::string &root);

void BM_parse_cpu_256(benchmark::State &state) {
    // The set-up and the one read of the file stay outside the timed loop, which parses the same
    // cached text again and again. start_machine also allocates the cpuN tables used below.
    start_machine(big_root);
    proc_read(P_STAT);
    for (auto _ : state) {
        proc_cpu();
        benchmark::DoNotOptimize(p->cpuN[255].user);
    }
    state.counters["cpus"] = cpus;
}
BENCHMARK(BM_parse_cpu_256);

void BM_parse_meminfo(benchmark::State &state) {
    split_text t(slurp("modern/meminfo.1"));
    for (auto _ : state) {
        mem_stat m = parse_meminfo(t.line.data(), t.lines);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_parse_meminfo);

void BM_parse_vmstat(benchmark::State &state) {
    std::string text = slurp("modern/vmstat.1");
    for (auto _ : state) {
        vm_stat v = parse_vmstat(text.c_str());
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_parse_vmstat);

void BM_parse_diskstats_300(benchmark::State &state) {
    split_text t(many_disks());
    dsk_stat d;
    // One iteration covers all 300 lines, so the time reported is for the whole table and not for
    // one disk.
    for (auto _ : state)
        for (int i = 0; i < t.lines; i++) {
            diskstats_line(t.line[i], d);
            benchmark::DoNotOptimize(d);
        }
    state.counters["disks"] = t.lines;
}
BENCHMARK(BM_parse_diskstats_300);

void BM_parse_net_dev(benchmark::State &state) {
    std::string text = slurp("network/net_dev.2");
    std::vector<net_stat> table(64);
    int unread = 0;
    for (auto _ : state) {
        int n = net_dev_parse(text.c_str(), table.data(), &unread);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_parse_net_dev);

void BM_parse_lparcfg(benchmark::State &state) {
    std::string text = slurp("power-lpar/lparcfg.1");
    for (auto _ : state) {
        lpar_read_lines(text);
        lparcfg_parse(&lparcfg);
        benchmark::DoNotOptimize(lparcfg);
    }
}
BENCHMARK(BM_parse_lparcfg);

void BM_parse_process(benchmark::State &state) {
    std::string stat = slurp("procs/27984/stat"), statm = slurp("procs/27984/statm");
    procsinfo pi{};
    for (auto _ : state) {
        stat_result r = stat_parse(stat.c_str(), pi);
        int n = statm_parse(statm.c_str(), pi);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_parse_process);

// --- matching and ranking processes ---

void BM_top_match_sort(benchmark::State &state) {
    settings_reset();
    cfg.show_topmode = top_perf;
    const int n = static_cast<int>(state.range(0));
    std::vector<procsinfo> now(static_cast<size_t>(n)), before(static_cast<size_t>(n));
    std::mt19937 rng(7);
    for (int i = 0; i < n; i++) {
        now[i].pi_pid = before[i].pi_pid = 100 + i * 3;
        before[i].pi_utime = rng() % 1000;
        now[i].pi_utime = before[i].pi_utime + rng() % 50;
        now[i].statm_resident = rng() % 5000;
    }
    // A process list in another order than the one before, a few gone.
    std::shuffle(before.begin(), before.end(), rng);
    for (int i = 0; i < n / 100; i++) before[i].pi_pid = -1 - i;
    p = &database[0];
    q = &database[1];
    p->procs = now.data();
    p->nprocs = n;
    q->procs = before.data();
    q->nprocs = n;
    std::vector<topper> table(static_cast<size_t>(n) + 1);
    topper_table = table.data();
    cfg.topper_size = n;
    for (auto _ : state) {
        int k = top_match(n, n, 2.0, false);
        top_sort(k);
        benchmark::DoNotOptimize(topper_table[0].time);
    }
    topper_table = nullptr;
    p->procs = q->procs = nullptr;
    p->nprocs = q->nprocs = 0;
}
BENCHMARK(BM_top_match_sort)->Arg(1000)->Arg(10000);

// --- one recording pass of each section ---

// What start-up does before the first pass: the tables and the baseline
// readings, recording into /dev/null.
void start_machine(const std::string &root) {
    use_root(root);
    settings_reset();
    snapshot_reset();
    proc_cpu_reset();
    storage_files_reset();
    cfg.cursed = 0;
    cfg.show_smp = cfg.show_longterm = cfg.show_memory = cfg.show_large = cfg.show_vm =
        cfg.show_kernel = 1;
    cfg.show_net = cfg.show_jfs = cfg.show_disk = disk_stats;
    cfg.show_lpar = 0;
    if (!fp) fp = fopen("/dev/null", "we");
    switcher();
    cpu_count();
    for (data &d : database) {
        free(d.cpuN);
        d.cpuN =
            static_cast<cpu_stat *>(calloc(static_cast<size_t>(max_cpus) + 1, sizeof(cpu_stat)));
        free(d.dk);
        d.dk =
            static_cast<dsk_stat *>(calloc(static_cast<size_t>(cfg.diskmax) + 1, sizeof(dsk_stat)));
    }
    free(disk_busy_peak);
    free(disk_rate_peak);
    free(cpu_peak);
    disk_busy_peak =
        static_cast<double *>(calloc(static_cast<size_t>(cfg.diskmax) + 1, sizeof(double)));
    disk_rate_peak =
        static_cast<double *>(calloc(static_cast<size_t>(cfg.diskmax) + 1, sizeof(double)));
    cpu_peak = static_cast<double *>(calloc(static_cast<size_t>(max_cpus) + 2, sizeof(double)));
    proc_read(P_STAT);
    proc_cpu();
    proc_read(P_UPTIME);
    proc_read(P_LOADAVG);
    proc_kernel();
    q->cpu_total = p->cpu_total;
    proc_disk(0.0);
    std::copy(p->dk, p->dk + std::clamp(disks, 0, cfg.diskmax), q->dk);
    proc_net();
    std::copy(p->ifnets, p->ifnets + std::clamp(networks, 0, 32), q->ifnets);
    switcher();
    loop = 1;
}

// live: the metrics writer runs too, and the pass's texts are made, as when
// an endpoint or a pusher asks for them.
void section_bench(benchmark::State &state, const std::string *root, const char *name, bool live) {
    start_machine(*root);
    const section *s = nullptr;
    for (const section &c : sections)
        if (strcmp(c.name, name) == 0) s = &c;
    if (!s) {
        state.SkipWithError("no such section");
        return;
    }
    pass_state ps;
    metric_sink sink;
    pass_writers writers = mode_writers(live ? &sink : nullptr);
    size_t bytes = 0;
    for (auto _ : state) {
        proc_pass_start();
        p->time = q->time + 2.0;
        ps.elapsed = 2.0;
        sink.clear();
        section_pass(*s, ps, writers);
        if (live) bytes += sink.openmetrics("alpha").size() + sink.influx("alpha", 1, 0).size();
        switcher();
        loop++;
    }
    if (live)
        state.counters["text_bytes"] =
            benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    fflush(fp);
}

void BM_section_pass(benchmark::State &state, const std::string *root, const char *name) {
    section_bench(state, root, name, false);
}
void BM_section_live(benchmark::State &state, const std::string *root, const char *name) {
    section_bench(state, root, name, true);
}
BENCHMARK_CAPTURE(BM_section_pass, cpu_15, &modern_root, "CPU utilisation");
BENCHMARK_CAPTURE(BM_section_pass, cpu_256, &big_root, "CPU utilisation");
BENCHMARK_CAPTURE(BM_section_pass, kernel, &modern_root, "kernel");
BENCHMARK_CAPTURE(BM_section_pass, memory, &modern_root, "memory");
BENCHMARK_CAPTURE(BM_section_pass, large_pages, &modern_root, "large pages");
BENCHMARK_CAPTURE(BM_section_pass, virtual_memory, &modern_root, "virtual memory");
BENCHMARK_CAPTURE(BM_section_pass, network, &modern_root, "network");
BENCHMARK_CAPTURE(BM_section_pass, filesystems, &modern_root, "filesystems");
BENCHMARK_CAPTURE(BM_section_pass, disks, &modern_root, "disks");
BENCHMARK_CAPTURE(BM_section_pass, disks_300, &big_root, "disks");
BENCHMARK_CAPTURE(BM_section_live, cpu_256, &big_root, "CPU utilisation");
BENCHMARK_CAPTURE(BM_section_live, memory, &modern_root, "memory");
BENCHMARK_CAPTURE(BM_section_live, virtual_memory, &modern_root, "virtual memory");
BENCHMARK_CAPTURE(BM_section_live, network, &modern_root, "network");
BENCHMARK_CAPTURE(BM_section_live, disks_300, &big_root, "disks");

} // namespace

int main(int argc, char **argv) {
    make_roots();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cutting the last part off modern_root gives the temporary directory that holds both roots,
    // so one removal clears them. If it fails, the exit status is 1.
    std::string cmd = "rm -rf '" + modern_root.substr(0, modern_root.rfind('/')) + "'";
    return system(cmd.c_str()) == 0 ? 0 : 1;
}
