#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "control/signals.h"
#include "record/record.h"
#include "support/support.h"

namespace {

struct temp_file {
    std::string path;
    temp_file() {
        char name[] = "/tmp/zolt-rec.XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
    }
    ~temp_file() { unlink(path.c_str()); }
};

// Runs body in a child process (its limits and signal handlers stay there)
// and returns the child's exit status, or 128 + the signal that ended it.
template <typename F> int in_child(F body) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RecordWrite, BlocksReachTheFileOnlyWhenCommitted) {
    temp_file f;
    int fd = open(f.path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    record_attach(fd, f.path.c_str());
    int err = 0;
    fprintf(fp, "ZZZZ,T0001,14:05:03,05-MAR-2008\n");
    fflush(fp);
    EXPECT_EQ(read_file(f.path), "");
    EXPECT_EQ(record_write_held(&err), COMMIT_OK);
    fprintf(fp, "MEM,T0001,1.0\n");
    EXPECT_EQ(record_write_held(&err), COMMIT_OK);
    EXPECT_EQ(read_file(f.path), "ZZZZ,T0001,14:05:03,05-MAR-2008\nMEM,T0001,1.0\n");
    fclose(fp);
    fp = nullptr;
    close(fd);
}

// The file size limit cuts a block in two: the part written goes again, so
// the file ends with the last whole block, and the failure is EFBIG, not a
// SIGXFSZ that ends the program.
TEST(RecordWrite, AFailedBlockLeavesNoPartOfItself) {
    temp_file f;
    int status = in_child([&] {
        signals_install();
        struct rlimit lim = {100, 100};
        setrlimit(RLIMIT_FSIZE, &lim);
        int fd = open(f.path.c_str(), O_WRONLY | O_TRUNC);
        record_attach(fd, f.path.c_str());
        int err = 0;
        fprintf(fp, "ZZZZ,T0001,14:05:03,05-MAR-2008\n");
        if (record_write_held(&err) != COMMIT_OK) return 1;
        fprintf(fp, "ZZZZ,T0002,14:05:04,05-MAR-2008\n%0200d\n", 0);
        if (record_write_held(&err) != COMMIT_WRITE_FAILED) return 2;
        return err == EFBIG ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(f.path), "ZZZZ,T0001,14:05:03,05-MAR-2008\n");
}

// A pipe whose reader ended gives EPIPE, not a SIGPIPE that ends the
// program; a full device gives ENOSPC.
TEST(RecordWrite, PipeWithoutReaderAndFullDevice) {
    int status = in_child([] {
        signals_install();
        int pipe_fd[2];
        if (pipe(pipe_fd) != 0) return 10;
        close(pipe_fd[0]);
        record_attach(pipe_fd[1], "pipe");
        int err = 0;
        fprintf(fp, "ZZZZ,T0001,14:05:03,05-MAR-2008\n");
        if (record_write_held(&err) != COMMIT_WRITE_FAILED || err != EPIPE) return 1;
        int full = open("/dev/full", O_WRONLY);
        if (full < 0) return 0; // no such device here: nothing more to see
        record_attach(full, "/dev/full");
        fprintf(fp, "ZZZZ,T0001,14:05:03,05-MAR-2008\n");
        if (record_write_held(&err) != COMMIT_WRITE_FAILED || err != ENOSPC) return 2;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

} // namespace
