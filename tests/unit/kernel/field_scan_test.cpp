// The process files are converted without sscanf, for speed; the values and
// the counts must be the ones sscanf gives for the same text, including the
// texts no kernel writes.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kernel/field_scan.h"
#include "stats/processes/processes.h"

namespace {
// What the conversion did with sscanf, field by field.
procsinfo by_sscanf(const char *text, int &names, int &fields) {
    procsinfo pi{};
    names = sscanf(text, "%d (%63s", &pi.pi_pid, pi.pi_comm);
    fields = 0;
    if (names != 2) return pi;
    size_t len = strlen(pi.pi_comm);
    if (len > 0 && pi.pi_comm[len - 1] == ')') pi.pi_comm[len - 1] = 0;
    const char *end = nullptr;
    for (const char *s = strstr(text, ") "); s; s = strstr(s + 1, ") ")) end = s;
    if (!end) return pi;
    fields = sscanf(end + 2,
                    "%c %d %d %d %d %d %lu %llu %llu %llu %llu %llu %llu %lld %lld %ld %ld %ld %ld "
                    "%llu %llu %lld %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %d %d",
                    &pi.pi_state, &pi.pi_ppid, &pi.pi_pgrp, &pi.pi_session, &pi.pi_tty_nr,
                    &pi.pi_tty_pgrp, &pi.pi_flags, &pi.pi_minflt, &pi.pi_cmin_flt, &pi.pi_majflt,
                    &pi.pi_cmaj_flt, &pi.pi_utime, &pi.pi_stime, &pi.pi_cutime, &pi.pi_cstime,
                    &pi.pi_pri, &pi.pi_nice, &pi.junk, &pi.pi_it_real_value, &pi.pi_start_time,
                    &pi.pi_vsize, &pi.pi_rss, &pi.pi_rlim_cur, &pi.pi_start_code, &pi.pi_end_code,
                    &pi.pi_start_stack, &pi.pi_esp, &pi.pi_eip, &pi.pi_pending_signal,
                    &pi.pi_blocked_sig, &pi.pi_sigign, &pi.pi_sigcatch, &pi.pi_wchan, &pi.pi_nswap,
                    &pi.pi_cnswap, &pi.pi_exit_signal, &pi.pi_cpu);
    return pi;
}

// Has the 37 fields wanted after the name and three more, which must be ignored. The case that
// cuts off the last 4 characters drops two of those extras and still converts completely.
const std::string full = "1 (init) S 0 1 1 0 -1 4194560 4000 900 20 3 100 200 5 6 20 0 1 0 "
                         "30 170000000 500 18446744073709551615 4194304 4235000 "
                         "140736000000000 0 0 0 0 4096 536962595 0 0 0 17 3 0 0 0";
} // namespace

TEST(FieldScan, StatFieldsAsSscanfConvertsThem) {
    const std::vector<std::string> cases = {
        full,
        "",
        "   ",
        "x (init) S",
        "12",
        "12 ",
        "12 init) S 1",
        "12 (",
        "12 (  ",
        "-5 (neg) S -1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -11 -12 -13 -14 -15 -16 -17 -18 -19 -20 -21",
        "+7 (plus) R +1 +2",
        "7 (a) b) ) Z 1 2 3", // the last ") " ends the name
        "7 (tabs)\tS\t1\t2",  // no ") ": no end of the name
        "7 (t) \t1 2",        // the state is the tab itself
        "7 (t) S 1\n2\r3\v4\f5 6",
        "7 (big) S 99999999999 2147483648 -2147483649 1 1 99999999999999999999 "
        "18446744073709551616 -1 123456789012345678 1234567890123456789 "
        "12345678901234567890 1 1 -9223372036854775809 9223372036854775808",
        "7 (cut) S 1 2 3 4 5 6 7 x",
        "7 (cut) S 1 2 3 4 5 6 7 -",
        "7 (cut) S 1 2 3 4 5 6 7 - 8",
        "7 (cut) S",
        "7 (cut) ",
        "7 (0123456789012345678901234567890123456789012345678901234567890123456789) S 1",
        "0007 (zeros) S 0001 00000000000000000000000000042",
        full.substr(0, full.size() - 4),
    };
    for (const std::string &text : cases) {
        int names, fields;
        procsinfo want = by_sscanf(text.c_str(), names, fields);
        // Zeroed like the reference, so both records agree wherever neither conversion writes.
        procsinfo got{};
        stat_result r = stat_parse(text.c_str(), got);
        // scanned belongs to the step that failed. Any fault other than STAT_NO_NAME means the pid
        // and the name were both converted, hence 2.
        int got_names = r.fault == STAT_NO_NAME ? r.scanned : 2;
        EXPECT_EQ(got_names, names) << text;
        // Field counts are compared only when the field conversion was reached; without an end of
        // the name there is none to compare.
        if (names == 2 && r.fault != STAT_NO_END) {
            // Success is reported as STAT_OK, so its count is taken as the full 37 conversions of
            // the reference format.
            EXPECT_EQ(r.fault == STAT_OK ? 37 : r.scanned, fields) << text;
        }
        // Compares whole records, including the bytes behind the name's terminator and the fields
        // after a failed conversion.
        EXPECT_EQ(memcmp(&got, &want, sizeof(got)), 0) << text;
    }
}

TEST(FieldScan, StatmAsSscanfConvertsIt) {
    for (const char *text :
         {"1 2 3 4 5 6 7", "", " ", "1 2 x", "-1 +2 18446744073709551616 4 5 6 7 8",
          "\t1\n2 3 4 5 6", "99999999999999999999 1"}) {
        procsinfo want{}, got{};
        int n = sscanf(text, "%llu %llu %llu %llu %llu %llu %llu", &want.statm_size,
                       &want.statm_resident, &want.statm_share, &want.statm_trs, &want.statm_drs,
                       &want.statm_lrs, &want.statm_dt);
        EXPECT_EQ(statm_parse(text, got), n) << text;
        EXPECT_EQ(memcmp(&got, &want, sizeof(got)), 0) << text;
    }
}

TEST(FieldScan, DiskLineNumbersAsSscanfConvertsThem) {
    for (const char *text : {"   8       0 sda 1 2 3", "", "  ", "8", "8 x", "-8 +0 sda",
                             "8\t0\tsda", "99999999999 0 sda"}) {
        int want_major = 0, want_minor = 0, pos = 0;
        // %n is not counted in the result and is stored only after both numbers convert, so pos
        // keeps its 0 otherwise.
        int want = sscanf(text, "%d %d%n", &want_major, &want_minor, &pos);
        int major = 0, minor = 0;
        field_scan f(text);
        // The && stops at the first failure, as sscanf does, so minor keeps its 0 when major
        // cannot be read.
        bool both = f.d(major) && f.d(minor);
        EXPECT_EQ(f.result(), want) << text;
        EXPECT_EQ(major, want_major) << text;
        EXPECT_EQ(minor, want_minor) << text;
        // The position is defined only after two conversions. For "8\t0\tsda" both scanners must
        // stop at offset 3, just behind the 0.
        if (both) {
            EXPECT_EQ(f.at() - text, pos) << text;
        }
    }
}
