// The environment: the input's NUL-separated pieces are the values of the
// variables below, in turn; an empty piece leaves its variable unset.
#include <cstdio>
#include <cstdlib>

#include "core/settings.h"
#include "fuzz_support.h"

static const char *const names[] = {"ZOLT_START",     "ZOLT_END", "ZOLT_SNAP", "ZOLT_ONE_IN",
                                    "ZOLT_TIMESTAMP", "ZOLTCMD0", "ZOLTCMD1",  "ZOLTCMD63",
                                    "ZOLTDEBUG",      "ZOLTBUG1"};

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    stderr = fopen("/dev/null", "w"); // the messages on refused values
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto pieces = fuzz_pieces(data, size, sizeof(names) / sizeof(names[0]));
    // putenv on buffers of our own: setenv keeps every value it was ever given.
    static std::vector<char> entry[sizeof(names) / sizeof(names[0])];
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
        unsetenv(names[i]);
        if (i >= pieces.size() || pieces[i].size() <= 1) continue;
        entry[i].assign(names[i], names[i] + strlen(names[i]));
        entry[i].push_back('=');
        entry[i].insert(entry[i].end(), pieces[i].begin(), pieces[i].end());
        putenv(entry[i].data());
    }
    settings_reset();
    read_environment();
    if (cfg.run.zolt_one_in < 1) __builtin_trap();
    if (cfg.run.time_stamp_type != 0 && cfg.run.time_stamp_type != 1) __builtin_trap();
    for (char *c : {cfg.run.zolt_start, cfg.run.zolt_end, cfg.run.zolt_snap})
        if (c && (strlen(c) > 256 || strpbrk(c, " &"))) __builtin_trap();
    if (cfg.cmdfound < 0 || cfg.cmdfound > 64) __builtin_trap();
    for (auto &v : pieces) {
        bool bad;
        long n = read_decimal(v.data(), &bad);
        if (n > 2147483647L || n < -2147483647L - 1) __builtin_trap();
    }
    return 0;
}
