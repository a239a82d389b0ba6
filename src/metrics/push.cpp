#include "metrics/push.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "core/settings.h"
#include "kernel/system.h"

bool parse_push_url(const char *arg, push_target *out, std::string *err) {
    std::string s = arg ? arg : "";
    const std::string scheme = "http://";
    auto bad = [&](const std::string &why) {
        *err =
            "zolt: --push needs http://HOST[:PORT]/PATH (e.g. http://127.0.0.1:8086/write?db=zolt)"
            ": " +
            why + ", not '" + s + "'";
        return false;
    };
    if (s.compare(0, 8, "https://") == 0) return bad("https is not supported");
    if (s.compare(0, scheme.size(), scheme) != 0) return bad("the URL must start with http://");
    for (unsigned char ch : s)
        if (ch <= ' ' || ch == 0x7f) return bad("the URL holds a blank or control character");
    push_target t;
    t.url = s;
    std::string rest = s.substr(scheme.size());
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    t.path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (authority.find('@') != std::string::npos) return bad("user names in the URL are not read");
    std::string port;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return bad("an IPv6 address needs its ']'");
        t.host = authority.substr(1, close - 1);
        std::string after = authority.substr(close + 1);
        if (!after.empty() && after[0] != ':') return bad("junk after the address");
        port = after.empty() ? "" : after.substr(1);
    } else {
        size_t colon = authority.find(':');
        t.host = authority.substr(0, colon);
        port = colon == std::string::npos ? "" : authority.substr(colon + 1);
    }
    if (t.host.empty()) return bad("no host");
    if (port.empty()) port = "80";
    char *end = nullptr;
    long p = strtol(port.c_str(), &end, 10);
    if (!isdigit(static_cast<unsigned char>(port[0])) || *end || p < 1 || p > 65535)
        return bad("the port must be 1 to 65535");
    t.port = port;
    *out = t;
    return true;
}

enum class stage { idle, connecting, sending, reading };

static struct {
    bool on = false;
    push_target to;
    push_limits limits;
    sockaddr_storage addr = {};
    socklen_t addr_len = 0;
    std::deque<std::string> queue;
    std::vector<std::string> inflight;
    stage at = stage::idle;
    int fd = -1;
    std::string request;
    size_t sent_bytes = 0;
    std::string answer;
    double deadline = 0;
    double retry_at = 0;
    unsigned backoff = 0;
    push_counts counts;
    long dropped_while_down = 0;
    bool refusal_said = false;
} pz;

static double mono_now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool push_start(const push_target &to, const push_limits &limits, std::string *err) {
    push_stop();
    addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    int rc = getaddrinfo(to.host.c_str(), to.port.c_str(), &hints, &found);
    if (rc != 0 || !found) {
        *err = "zolt: --push cannot find the address of " + to.host + ": " + gai_strerror(rc);
        return false;
    }
    memcpy(&pz.addr, found->ai_addr, found->ai_addrlen);
    pz.addr_len = found->ai_addrlen;
    freeaddrinfo(found);
    pz.to = to;
    pz.limits = limits;
    if (pz.limits.queue < 1) pz.limits.queue = 1;
    if (pz.limits.batch < 1) pz.limits.batch = 1;
    pz.on = true;
    return true;
}

static void close_socket() {
    if (pz.fd >= 0) close(pz.fd);
    pz.fd = -1;
    pz.at = stage::idle;
}

void push_stop() {
    close_socket();
    pz.on = false;
    pz.queue.clear();
    pz.inflight.clear();
    pz.counts = push_counts();
    pz.dropped_while_down = 0;
    pz.retry_at = 0;
    pz.backoff = 0;
    pz.refusal_said = false;
}

bool push_on() { return pz.on; }

// Past the limit the oldest passes go first; those in flight count too.
static void trim() {
    while (pz.queue.size() + pz.inflight.size() > pz.limits.queue && !pz.queue.empty()) {
        pz.queue.pop_front();
        pz.counts.dropped++;
        if (pz.counts.failing) pz.dropped_while_down++;
    }
}

void push_queue(std::string influx) {
    if (!pz.on || influx.empty()) return;
    if (influx.back() != '\n') influx += '\n';
    pz.queue.push_back(std::move(influx));
    trim();
}

// On the screen a line on standard error would land in the middle of a panel.
static void say(const std::string &text) {
    if (cfg.cursed)
        syslog(LOG_USER | LOG_WARNING, "%s", text.c_str());
    else
        sys_say((text + "\n").c_str());
}

static void failed(const std::string &why) {
    close_socket();
    // The passes in flight go back in front, in their order.
    for (auto it = pz.inflight.rbegin(); it != pz.inflight.rend(); ++it)
        pz.queue.push_front(std::move(*it));
    pz.inflight.clear();
    if (!pz.counts.failing) {
        say("zolt: cannot push to " + pz.to.url + ": " + why + "; up to " +
            std::to_string(pz.limits.queue) + " passes are kept, then the oldest are dropped");
        pz.dropped_while_down = 0;
    }
    pz.counts.failing = true;
    trim();
    pz.backoff = pz.backoff ? std::min(pz.backoff * 2, 8u) : 1;
    pz.retry_at = mono_now() + pz.backoff;
}

static void succeeded() {
    close_socket();
    pz.counts.sent += static_cast<long>(pz.inflight.size());
    pz.inflight.clear();
    if (pz.counts.failing)
        say("zolt: pushing to " + pz.to.url + " again; " + std::to_string(pz.dropped_while_down) +
            " passes were dropped while it did not answer");
    pz.counts.failing = false;
    pz.backoff = 0;
    pz.retry_at = 0;
}

static void refused(const std::string &first_line) {
    close_socket();
    pz.counts.refused += static_cast<long>(pz.inflight.size());
    if (!pz.refusal_said)
        say("zolt: the store at " + pz.to.url + " refused " + std::to_string(pz.inflight.size()) +
            " passes (HTTP " + first_line + "); refused passes are not sent again");
    pz.refusal_said = true;
    pz.inflight.clear();
    pz.counts.failing = false;
    pz.backoff = 0;
}

static void begin() {
    size_t n = std::min(pz.queue.size(), pz.limits.batch);
    std::string body;
    for (size_t i = 0; i < n; i++) {
        body += pz.queue.front();
        pz.inflight.push_back(std::move(pz.queue.front()));
        pz.queue.pop_front();
    }
    std::string host =
        pz.to.host.find(':') != std::string::npos ? "[" + pz.to.host + "]" : pz.to.host;
    pz.request = "POST " + pz.to.path + " HTTP/1.1\r\nHost: " + host + ":" + pz.to.port +
                 "\r\nUser-Agent: zolt/" + version +
                 "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    pz.sent_bytes = 0;
    pz.answer.clear();
    pz.deadline = mono_now() + pz.limits.answer_seconds;
    pz.fd = socket(pz.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (pz.fd < 0) return failed(std::string("socket: ") + strerror(errno));
    if (connect(pz.fd, reinterpret_cast<sockaddr *>(&pz.addr), pz.addr_len) == 0) {
        pz.at = stage::sending;
    } else if (errno == EINPROGRESS) {
        pz.at = stage::connecting;
    } else {
        failed(strerror(errno));
    }
}

int push_fd(short *events) {
    if (pz.fd < 0) return -1;
    *events = pz.at == stage::reading ? POLLIN : POLLOUT;
    return pz.fd;
}

long push_timeout_ms() {
    if (!pz.on) return -1;
    double until = pz.fd >= 0 ? pz.deadline : !pz.queue.empty() ? pz.retry_at : -1;
    if (until < 0) return -1;
    double left = until - mono_now();
    return left <= 0 ? 0 : static_cast<long>(left * 1000.0) + 1;
}

// The answer so far: 0 while its status line and headers are not all in.
static int answer_status(std::string *first_line) {
    size_t end = pz.answer.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    size_t eol = pz.answer.find("\r\n");
    *first_line = pz.answer.substr(0, eol);
    int status = 0;
    if (sscanf(first_line->c_str(), "HTTP/%*d.%*d %d", &status) != 1) return -1;
    return status;
}

void push_run() {
    if (!pz.on) return;
    for (;;) {
        if (pz.at == stage::idle) {
            if (pz.queue.empty() || mono_now() < pz.retry_at) return;
            begin();
            continue;
        }
        if (mono_now() >= pz.deadline)
            return failed("no answer within " + std::to_string(pz.limits.answer_seconds) + " s");
        if (pz.at == stage::connecting) {
            pollfd p = {pz.fd, POLLOUT, 0};
            if (poll(&p, 1, 0) <= 0) return;
            int e = 0;
            socklen_t len = sizeof(e);
            if (getsockopt(pz.fd, SOL_SOCKET, SO_ERROR, &e, &len) != 0) e = errno;
            if (e) return failed(strerror(e));
            pz.at = stage::sending;
        }
        if (pz.at == stage::sending) {
            while (pz.sent_bytes < pz.request.size()) {
                ssize_t n = send(pz.fd, pz.request.data() + pz.sent_bytes,
                                 pz.request.size() - pz.sent_bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
                if (n <= 0) return failed(std::string("sending: ") + strerror(errno));
                pz.sent_bytes += static_cast<size_t>(n);
            }
            pz.at = stage::reading;
        }
        char buf[4096];
        ssize_t n = recv(pz.fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n < 0) return failed(std::string("reading the answer: ") + strerror(errno));
        if (n > 0 && pz.answer.size() < 65536) pz.answer.append(buf, static_cast<size_t>(n));
        std::string first;
        int status = answer_status(&first);
        if (status == 0 && n > 0) continue;
        if (status <= 0) return failed("the answer is not HTTP");
        if (status >= 200 && status < 300)
            succeeded();
        else if (status >= 400 && status < 500 && status != 408 && status != 429)
            refused(first.substr(first.find(' ') + 1));
        else
            return failed("the answer was " + first);
    }
}

push_counts push_stats() {
    push_counts c = pz.counts;
    c.queued = pz.queue.size() + pz.inflight.size();
    return c;
}
