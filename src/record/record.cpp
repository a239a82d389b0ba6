#include "record/record.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "control/settings.h"
#include "control/snapshot.h"
#include "kernel/names.h"
#include "kernel/system.h"

FILE *fp;
const char *month[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

const char *timestamp(int loop, time_t eon) {
    static char string[64];
    if (show_rrd)
        // long long: a 32-bit build's long ends in 2038, its time_t does not.
        snprintf(string, sizeof(string), "%lld", static_cast<long long>(eon));
    else
        snprintf(string, sizeof(string), "T%04d", loop);
    return string;
}

std::string recording_name(const struct tm &tm) {
    char name[1024];
    // A '/' in the host name must not put the recording in another directory.
    clean_name<sizeof(hostname)> host(hostname, name_use::file);
    if (run.varperftmp)
        snprintf(name, sizeof(name), "/var/perf/tmp/%s_%02d.zolt", host.s, tm.tm_mday);
    else if (run.user_filename_set)
        snprintf(name, sizeof(name), "%s", run.user_filename);
    else
        snprintf(name, sizeof(name), "%s_%02d%02d%02d_%02d%02d.zolt", host.s, tm.tm_year - 100,
                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    return name;
}

// The parent returns to the shell at once (a failed fork too); the child
// carries on recording, cut off from the terminal and its hang-up.
static void background_start() {
    pid_t pid = fork();
    if (pid != 0) {
        if (run.print_pid) printf("%d\n", static_cast<int>(pid));
        exit(0);
    }
    close(0);
    close(1);
    close(2);
    setpgid(0, 0);
    signal(SIGHUP, SIG_IGN);
}

struct tm record_open() {
    timer = sys_time();
    struct tm tm;
    localtime_r(&timer, &tm);
    std::string name = recording_name(tm);
    fp = fopen(name.c_str(), "we"); // child commands must not hold the recording
    if (!fp) {
        perror("zolt: failed to open output file");
        printf("zolt: output filename=%s\n", name.c_str());
        exit(42);
    }
    fflush(nullptr); // nothing buffered may be written twice after the fork
    if (!debug) background_start();
    return tm;
}

void record_zzzz(const pass_state &ps) {
    fprintf(fp, "ZZZZ,%s,%02d:%02d:%02d,%02d-%s-%4d\n", timestamp(loop, timer), ps.tim.tm_hour,
            ps.tim.tm_min, ps.tim.tm_sec, ps.tim.tm_mday, month[ps.tim.tm_mon],
            ps.tim.tm_year + 1900);
}

void record_zzzt(const pass_state &ps) {
    struct tm utc;
    time_t secs = ps.now.tv_sec;
    gmtime_r(&secs, &utc);
    fprintf(fp, "ZZZT,%s,%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ,%.6f\n", timestamp(loop, timer),
            utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
            static_cast<long>(ps.now.tv_usec), ps.elapsed);
}
