// The command line: the input's NUL-separated pieces are the arguments.
// -m changes directory, so the fuzzer is put back where it started.
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "core/settings.h"
#include "fuzz_support.h"

static int start_dir = -1;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    start_dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    stderr = fopen("/dev/null", "w"); // getopt's complaints
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto pieces = fuzz_pieces(data, size, 64);
    std::vector<char *> argv;
    static char name[] = "zolt";
    argv.push_back(name);
    for (auto &p : pieces) argv.push_back(p.data());
    argv.push_back(nullptr);
    settings_reset();
    const char *bad = nullptr;
    parse_options(static_cast<int>(argv.size() - 1), argv.data(), &bad);
    apply_defaults();
    if (cfg.seconds < 0 || cfg.maxloops < 1 || cfg.diskmax < 1) __builtin_trap();
    if (cfg.disks_per_line < 3 || cfg.disks_per_line > 250) __builtin_trap();
    if (strlen(cfg.run.user_filename) >= sizeof(cfg.run.user_filename)) __builtin_trap();
    if (fchdir(start_dir) != 0) __builtin_trap();
    return 0;
}
