// /proc/stat: the CPU lines, their labels and the kernel counter lines. The
// first byte stands for the number of CPUs counted at start, so that a file
// that shrank or grew since then is read as the old one was.
#include "fuzz_support.h"
#include "stats/processor/cpu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    int start_cpus = data[0];
    fuzz_text t(data + 1, size - 1);
    const char *const *line = t.line.data();
    int n = count_cpu_lines(line, t.lines);
    if (n < 0 || n > t.lines) __builtin_trap();
    long long v[8];
    int nvalues = parse_cpu_values(t.at(0), v);
    if (nvalues < 0 || nvalues > 8) __builtin_trap();
    cpu_stat total{};
    parse_cpu_line(t.at(0), nvalues, &total);
    for (int i = 0; i < start_cpus; i++) {
        cpu_stat c{};
        parse_cpu_line(t.at(i + 1), nvalues, &c);
    }
    for (int i = 0; i < t.lines; i++) cpu_label(t.at(i));
    parse_stat_counters(line, t.lines, &total);
    return 0;
}
