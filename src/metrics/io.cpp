#include "metrics/io.h"

#include <cerrno>
#include <poll.h>

#include "metrics/latest.h"
#include "metrics/push.h"
#include "metrics/serve.h"

static int queued_pass = 0;
static bool poll_broken = false;

bool metrics_io_on() { return serve_fd() >= 0 || push_on(); }

void metrics_io_pass_end() {
    const exposition &e = metrics_latest();
    if (!push_on() || e.pass == 0 || e.pass == queued_pass) return;
    queued_pass = e.pass;
    push_queue(e.influx);
}

void metrics_io_now() {
    serve_run();
    push_run();
}

// Waits at most `ms` for the server's or the pusher's descriptor; 0, or the
// error number of poll.
static int wait_ready(long ms) {
    pollfd fds[2];
    nfds_t n = 0;
    if (int fd = serve_fd(); fd >= 0) fds[n++] = {fd, POLLIN, 0};
    short events = 0;
    if (int fd = push_fd(&events); fd >= 0) fds[n++] = {fd, events, 0};
    for (long t : {serve_timeout_ms(), push_timeout_ms()})
        if (t >= 0 && t < ms) ms = t;
    if (poll(fds, n, static_cast<int>(ms)) < 0) return errno;
    return 0;
}

slept metrics_io_sleep_until(sleep_deadline &d, unsigned *left, int *err) {
    metrics_io_now();
    // A test's clock, or a poll that a filter forbids: the plain sleep.
    if (sys_hooks.sleep || poll_broken) return sys_sleep_until(d, left, err);
    for (;;) {
        double rest = sys_deadline_left(d);
        if (rest <= 0) return slept::done;
        // Rounded up, so that the wait never ends early.
        long ms = rest > 3600 ? 3600000 : static_cast<long>(rest * 1000.0) + 1;
        int rc = wait_ready(ms);
        if (rc == EINTR) {
            *err = EINTR;
            rest = sys_deadline_left(d);
            // NOLINTNEXTLINE(bugprone-incorrect-roundings): never negative here
            *left = rest > 0 ? static_cast<unsigned>(rest + 0.5) : 0;
            return slept::early;
        }
        if (rc != 0) {
            poll_broken = true;
            return sys_sleep_until(d, left, err);
        }
        metrics_io_now();
    }
}

void metrics_io_reset() {
    serve_stop();
    push_stop();
    queued_pass = 0;
    poll_broken = false;
}
