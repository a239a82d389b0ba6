#include "record/record.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "core/settings.h"
#include "core/snapshot.h"
#include "core/status.h"
#include "kernel/names.h"
#include "kernel/system.h"

FILE *fp;
const char *month[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The lines written since the last commit.
static struct {
    char *data = nullptr;
    size_t len = 0;
    size_t cap = 0;
    bool no_memory = false;
} held;
static int rec_fd = -1;
static std::string rec_name;
static bool rec_regular = false;
static off_t rec_kept = 0;  // the file's length after its last whole block
static int started_fd = -1; // the pipe to the parent, until the header is written

const char *timestamp(int loop, time_t eon) {
    static char string[64];
    // Every line of a pass asks for the same text: it is made once.
    static int made_rrd = -1, made_loop;
    static time_t made_eon;
    if (made_rrd == cfg.show_rrd && (cfg.show_rrd ? made_eon == eon : made_loop == loop))
        return string;
    made_rrd = cfg.show_rrd;
    made_loop = loop;
    made_eon = eon;
    if (cfg.show_rrd)
        // long long: a 32-bit build's long ends in 2038, its time_t does not.
        snprintf(string, sizeof(string), "%lld", static_cast<long long>(eon));
    else
        snprintf(string, sizeof(string), "T%04d", loop);
    return string;
}

std::string recording_name(const struct tm &tm) {
    char name[1024];
    // A '/' in the host name must not put the recording in another directory.
    clean_name<sizeof(cfg.hostname)> host(cfg.hostname, name_use::file);
    if (cfg.run.varperftmp)
        snprintf(name, sizeof(name), "/var/perf/tmp/%s_%02d.zolt", host.s, tm.tm_mday);
    else if (cfg.run.user_filename_set)
        snprintf(name, sizeof(name), "%s", cfg.run.user_filename);
    else
        snprintf(name, sizeof(name), "%s_%02d%02d%02d_%02d%02d.zolt", host.s, tm.tm_year - 100,
                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    return name;
}

static ssize_t held_write(void *, const char *buf, size_t n) {
    if (held.len + n > held.cap) {
        size_t cap = std::max(held.cap * 2, held.len + n + 65536);
        void *mem = realloc(held.data, cap);
        if (!mem) {
            held.no_memory = true;
            errno = ENOMEM;
            return -1;
        }
        held.data = static_cast<char *>(mem);
        held.cap = cap;
    }
    memcpy(held.data + held.len, buf, n);
    held.len += n;
    return static_cast<ssize_t>(n);
}

void record_attach(int fd, const char *name) {
    rec_fd = fd;
    rec_name = name;
    struct stat st;
    rec_regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    rec_kept = rec_regular ? st.st_size : 0;
    held.len = 0;
    held.no_memory = false;
    cookie_io_functions_t io = {nullptr, held_write, nullptr, nullptr};
    fp = fopencookie(nullptr, "w", io);
    if (!fp) {
        fprintf(stderr, "zolt: out of memory opening the recording\n");
        exit(status_no_memory);
    }
}

commit_result record_write_held(int *err) {
    if (fflush(fp) != 0 || held.no_memory) return COMMIT_NO_MEMORY;
    size_t done = 0;
    while (done < held.len) {
        ssize_t n = write(rec_fd, held.data + done, held.len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *err = n < 0 ? errno : ENOSPC;
            // No part of the block may stay, or the next one would be glued to it.
            if (rec_regular && ftruncate(rec_fd, rec_kept) == 0) lseek(rec_fd, rec_kept, SEEK_SET);
            return COMMIT_WRITE_FAILED;
        }
        done += static_cast<size_t>(n);
    }
    rec_kept += static_cast<off_t>(held.len);
    held.len = 0;
    return COMMIT_OK;
}

// The background child's standard error is /dev/null: it says it to syslog,
// and to its waiting parent while that still waits.
static void say(const char *text) {
    sys_say(text);
    if (started_fd >= 0 && write(started_fd, text, strlen(text)) < 0) {
        // The parent is gone: syslog has it.
    }
}

// An empty file left by a run that recorded nothing would only refuse the
// next run of the same name; it goes, if the name still is this file.
static bool remove_if_ours() {
    struct stat mine, named;
    if (fstat(rec_fd, &mine) != 0 || lstat(rec_name.c_str(), &named) != 0) return false;
    if (mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) return false;
    return unlink(rec_name.c_str()) == 0;
}

void record_commit() {
    if (rec_fd < 0) return;
    int err = 0;
    char text[1200];
    switch (record_write_held(&err)) {
    case COMMIT_OK: return;
    case COMMIT_NO_MEMORY:
        snprintf(text, sizeof(text), "zolt: out of memory holding the lines of the recording %s\n",
                 rec_name.c_str());
        say(text);
        exit(status_no_memory);
    case COMMIT_WRITE_FAILED:
        if (rec_kept == 0 && remove_if_ours())
            snprintf(text, sizeof(text),
                     "zolt: cannot write the recording file %s: %s; nothing was recorded and the "
                     "file is removed\n",
                     rec_name.c_str(), strerror(err));
        else
            snprintf(text, sizeof(text),
                     "zolt: cannot write the recording file %s: %s; it ends with the last "
                     "snapshot written whole\n",
                     rec_name.c_str(), strerror(err));
        say(text);
        exit(status_not_recorded);
    }
}

// What the background child tells its parent through fd: "ok" once the
// header is written, else why it ended.
static std::string child_says(int fd) {
    std::string said;
    char buf[512];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return said;
        said.append(buf, static_cast<size_t>(n));
    }
}

// The parent returns to the shell once the child has written the header, so
// that a file that cannot be written is said here, with status 3; a failed
// fork returns at once. The child carries on recording, cut off from the
// terminal and its hang-up.
static void background_start() {
    int pipe_fd[2] = {-1, -1};
    if (pipe2(pipe_fd, O_CLOEXEC) != 0) pipe_fd[0] = pipe_fd[1] = -1;
    pid_t pid = fork();
    if (pid != 0) {
        close(pipe_fd[1]);
        std::string said = pid > 0 && pipe_fd[0] >= 0 ? child_says(pipe_fd[0]) : "ok";
        if (said != "ok") {
            fputs(said.empty() ? "zolt: the background recording ended before its header was "
                                 "written\n"
                               : said.c_str(),
                  stderr);
            exit(status_not_recorded);
        }
        if (cfg.run.print_pid) printf("%d\n", static_cast<int>(pid));
        exit(status_ok);
    }
    close(pipe_fd[0]);
    started_fd = pipe_fd[1];
    sys_detached = 1;
    openlog("zolt", LOG_PID, LOG_USER);
    // /dev/null, not closed: a descriptor closed here would be reused by the
    // next file opened and read or written as if it were the terminal.
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        for (int fd = 0; fd <= 2; fd++) dup2(null_fd, fd);
        if (null_fd > 2) close(null_fd);
    }
    setpgid(0, 0);
    signal(SIGHUP, SIG_IGN);
}

void record_started() {
    record_commit();
    if (started_fd < 0) return;
    if (write(started_fd, "ok", 2) < 0) {
        // The parent is gone; the recording goes on.
    }
    close(started_fd);
    started_fd = -1;
}

static void name_exists(const std::string &name) {
    fprintf(stderr,
            "zolt: %s exists already: a recording is only written into a new file, "
            "remove it or give another name\n",
            name.c_str());
}

struct tm record_open() {
    timer = sys_time();
    struct tm tm;
    localtime_r(&timer, &tm);
    std::string name = recording_name(tm);
    // Only a new file: never one planted at the name (a link, a FIFO, a file
    // another user can write), nor another run's recording. 0600: with -T the
    // file holds every user's command lines. Child commands must not hold it.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        int err = errno;
        perror("zolt: failed to open output file");
        if (err == EEXIST) name_exists(name);
        printf("zolt: output filename=%s\n", name.c_str());
        exit(status_no_file);
    }
    record_attach(fd, name.c_str());
    fflush(nullptr); // nothing buffered may be written twice after the fork
    if (!cfg.debug) background_start();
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
