#include "kernel/kernel_file.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <unistd.h>

#include "kernel/proc_cache.h"
#include "kernel/system.h"

static std::set<std::string> failed_paths;
static std::vector<std::string> failures;

void kernel_failure_keep(const char *path, const char *doing, int err) {
    if (err == ENOENT || err == ENOTDIR) return;
    if (!failed_paths.insert(path).second) return;
    failures.push_back(std::string("cannot ") + doing + " " + path + ": " + strerror(err));
}

std::vector<std::string> kernel_failures_take() {
    std::vector<std::string> taken;
    taken.swap(failures);
    return taken;
}

void kernel_failures_reset() {
    failed_paths.clear();
    failures.clear();
}

bool read_to_end(FILE *f, std::vector<char> &buf, size_t *n) {
    if (buf.size() < 4096) buf.resize(4096);
    size_t got_all = 0;
    for (;;) {
        size_t room = buf.size() - 1 - got_all;
        size_t got = fread(buf.data() + got_all, 1, room, f);
        got_all += got;
        if (got < room) break;
        buf.resize(buf.size() * 2);
    }
    buf[got_all] = 0;
    *n = got_all;
    return !ferror(f);
}

bool read_whole(FILE *f, std::vector<char> &buf, size_t *n) {
    if (buf.size() < 4096) buf.resize(4096);
    int fd = fileno(f);
    size_t got_all = 0;
    for (;;) {
        size_t room = buf.size() - 1 - got_all;
        ssize_t got = pread(fd, buf.data() + got_all, room, static_cast<off_t>(got_all));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && got_all == 0 && (errno == ESPIPE || errno == EINVAL)) {
            rewind(f);
            return read_to_end(f, buf, n);
        }
        if (got < 0) {
            buf[got_all] = 0;
            *n = got_all;
            return false;
        }
        if (got == 0) break;
        got_all += static_cast<size_t>(got);
        if (got_all == buf.size() - 1) buf.resize(buf.size() * 2);
    }
    buf[got_all] = 0;
    *n = got_all;
    return true;
}

kread kernel_file::fail(int err, const char *doing) {
    close();
    err_ = err;
    kernel_failure_keep(path_, doing, err);
    return err == ENOENT || err == ENOTDIR ? kread::absent : kread::failed;
}

kread kernel_file::read() {
    if (!fp_) {
        fp_ = kfopen(path_, "re");
        if (!fp_) return fail(errno, "open");
        // Read straight into the buffer: a stdio buffer would only copy it again.
        setvbuf(fp_, nullptr, _IONBF, 0);
    }
    errno = 0;
    if (!read_whole(fp_, buf_, &size_)) return fail(errno ? errno : EIO, "read");
    err_ = 0;
    if (how_ == reopen || reread) {
        fclose(fp_);
        fp_ = nullptr;
    }
    return kread::ok;
}

void kernel_file::close() {
    if (fp_) fclose(fp_);
    fp_ = nullptr;
    size_ = 0;
    if (!buf_.empty()) buf_[0] = 0;
}

bool text_lines::next(char *line, size_t size) {
    if (at_ >= end_ || size < 2) return false;
    size_t room = size - 1;
    size_t left = static_cast<size_t>(end_ - at_);
    size_t take = left < room ? left : room;
    const void *nl = memchr(at_, '\n', take);
    if (nl) take = static_cast<size_t>(static_cast<const char *>(nl) - at_) + 1;
    memcpy(line, at_, take);
    line[take] = 0;
    at_ += take;
    return true;
}
