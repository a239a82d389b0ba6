#include <gtest/gtest.h>

#include <fcntl.h>
#include <vector>

#include "control/reset.h"
#include "core/settings.h"
#include "fleet_support.h"
#include "metrics/latest.h"
#include "metrics/push.h"

using namespace fleet_test;

namespace {

// A store on 127.0.0.1 that keeps each request it is sent, driven from the
// test's thread. It answers `status`, or never when status is 0.
struct store {
    int fd = -1;
    int port = 0;
    int status = 204;
    std::vector<int> clients;
    std::vector<std::string> partial;
    std::vector<bool> ignored; // taken while the store did not answer: never answered
    std::vector<std::string> requests;

    explicit store(int at = 0) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(at));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        socklen_t len = sizeof(a);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0) << strerror(errno);
        listen(fd, 16);
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~store() {
        for (int c : clients)
            if (c >= 0) close(c);
        close(fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/write?db=t"; }
    void step() {
        for (int c; (c = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
            clients.push_back(c);
            partial.emplace_back();
            ignored.push_back(false);
        }
        for (size_t i = 0; i < clients.size(); i++) {
            if (clients[i] < 0 || ignored[i]) continue;
            char buf[65536];
            ssize_t n = recv(clients[i], buf, sizeof(buf), 0);
            if (n > 0) partial[i].append(buf, static_cast<size_t>(n));
            size_t head = partial[i].find("\r\n\r\n");
            if (head == std::string::npos) continue;
            size_t length = 0;
            sscanf(header_of(partial[i], "Content-Length").c_str(), "%zu", &length);
            if (partial[i].size() < head + 4 + length) continue;
            if (status == 0) {
                ignored[i] = true;
                continue;
            }
            requests.push_back(partial[i]);
            std::string answer = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: 0" +
                                 "\r\nConnection: close\r\n\r\n";
            send(clients[i], answer.data(), answer.size(), MSG_NOSIGNAL);
            close(clients[i]);
            clients[i] = -1;
        }
    }
    // The bodies received, in order.
    std::string bodies() const {
        std::string all;
        for (auto &r : requests) all += body_of(r);
        return all;
    }
};

void run_with(store *s, double secs) {
    double end = now() + secs;
    do {
        metrics_io_now();
        if (s) s->step();
        poll(nullptr, 0, 2);
    } while (now() < end);
}

// Runs until `done` or the time is up.
template <typename F> void run_until(store *s, F done, double limit = 10) {
    double end = now() + limit;
    while (!done() && now() < end) run_with(s, 0.005);
}

std::string pass_text(int n) {
    return "zolt_cpu,host=h,cpu=all user=" + std::to_string(n) + " " + std::to_string(n) +
           "000000000\n";
}

struct Push : testing::Test {
    void SetUp() override {
        zolt_reset();
        cfg.cursed = 0; // the pusher's messages on standard error, as in a recording
    }
    void TearDown() override { zolt_reset(); }
    void start(const std::string &url, size_t queue = 1000, unsigned answer_seconds = 10) {
        push_target t;
        std::string err;
        ASSERT_TRUE(parse_push_url(url.c_str(), &t, &err)) << err;
        push_limits l;
        l.queue = queue;
        l.answer_seconds = answer_seconds;
        ASSERT_TRUE(push_start(t, l, &err)) << err;
    }
    // A pass published and queued as the loop does at the end of a pass.
    void pass(int n) {
        exposition e;
        e.pass = n;
        e.influx = pass_text(n);
        metrics_publish(e);
        metrics_io_pass_end();
    }
};

TEST_F(Push, EachPassIsPostedOnceInOrder) {
    store s;
    start(s.url());
    std::string want;
    for (int n = 1; n <= 5; n++) {
        pass(n);
        pass(n); // the same pass seen again at the next wait is not queued twice
        want += pass_text(n);
        run_until(&s, [&] { return push_stats().sent == n; });
    }
    EXPECT_EQ(s.bodies(), want);
    ASSERT_FALSE(s.requests.empty());
    const std::string &r = s.requests[0];
    EXPECT_EQ(r.substr(0, r.find("\r\n")), "POST /write?db=t HTTP/1.1");
    EXPECT_EQ(header_of(r, "Host"), "127.0.0.1:" + std::to_string(s.port));
    EXPECT_EQ(header_of(r, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(header_of(r, "Content-Length"), std::to_string(pass_text(1).size()));
    push_counts c = push_stats();
    EXPECT_EQ(c.sent, 5);
    EXPECT_EQ(c.dropped, 0);
    EXPECT_EQ(c.queued, 0u);
}

TEST_F(Push, StoreDownKeepsUpToTheLimitThenDropsTheOldest) {
    int port = free_port();
    start("http://127.0.0.1:" + std::to_string(port) + "/write?db=t", 5);
    testing::internal::CaptureStderr();
    for (int n = 1; n <= 8; n++) {
        pass(n);
        run_with(nullptr, 0.02);
    }
    push_counts c = push_stats();
    EXPECT_TRUE(c.failing);
    EXPECT_EQ(c.dropped, 3);
    EXPECT_EQ(c.queued, 5u);
    EXPECT_EQ(c.sent, 0);
    // The store comes back on the same port: the five kept arrive, oldest first.
    store s(port);
    run_until(
        &s, [] { return push_stats().sent == 5; }, 15);
    std::string said = testing::internal::GetCapturedStderr();
    std::string want;
    for (int n = 4; n <= 8; n++) want += pass_text(n);
    EXPECT_EQ(s.bodies(), want);
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/write?db=t";
    EXPECT_EQ(said, "zolt: cannot push to " + url +
                        ": Connection refused; up to 5 passes are kept, then the oldest are "
                        "dropped\nzolt: pushing to " +
                        url + " again; 3 passes were dropped while it did not answer\n");
    EXPECT_FALSE(push_stats().failing);
}

TEST_F(Push, AStoreThatNeverAnswersTimesOutAndLosesNothingUnderTheLimit) {
    store s;
    s.status = 0;
    start(s.url(), 1000, 1);
    testing::internal::CaptureStderr();
    pass(1);
    pass(2);
    run_with(&s, 1.3);
    EXPECT_TRUE(push_stats().failing);
    EXPECT_EQ(push_stats().queued, 2u);
    s.status = 204;
    pass(3);
    run_until(
        &s, [] { return push_stats().sent == 3; }, 15);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(": no answer within 1 s; up to 1000 passes are kept"), std::string::npos)
        << said;
    EXPECT_NE(said.find("again; 0 passes were dropped"), std::string::npos) << said;
    EXPECT_EQ(s.bodies(), pass_text(1) + pass_text(2) + pass_text(3));
    EXPECT_EQ(push_stats().dropped, 0);
}

TEST_F(Push, RefusedPointsAreNotSentAgain) {
    store s;
    s.status = 400;
    start(s.url());
    testing::internal::CaptureStderr();
    pass(1);
    run_until(&s, [] { return push_stats().refused == 1; });
    s.status = 204;
    pass(2);
    run_until(&s, [] { return push_stats().sent == 1; });
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "zolt: the store at " + s.url() +
                        " refused 1 passes (HTTP 400 X); refused passes are not sent again\n");
    ASSERT_EQ(s.requests.size(), 2u);
    EXPECT_EQ(body_of(s.requests[1]), pass_text(2));
}

TEST_F(Push, UrlsTakenAndRefused) {
    struct {
        const char *url, *host, *port, *path;
    } const good[] = {
        {"http://127.0.0.1:8086/write?db=zolt", "127.0.0.1", "8086", "/write?db=zolt"},
        {"http://influx/write", "influx", "80", "/write"},
        {"http://[::1]:8428/write", "::1", "8428", "/write"},
        {"http://h:1", "h", "1", "/"},
    };
    for (const auto &g : good) {
        push_target t;
        std::string err;
        ASSERT_TRUE(parse_push_url(g.url, &t, &err)) << err;
        EXPECT_EQ(t.host, g.host);
        EXPECT_EQ(t.port, g.port);
        EXPECT_EQ(t.path, g.path);
    }
    const char *bad[] = {"",
                         "influx:8086/write",
                         "https://h/write",
                         "http:///write",
                         "http://h:0/write",
                         "http://h:99999/write",
                         "http://h:80x/write",
                         "http://u:p@h/write",
                         "http://h/wr ite",
                         "http://h/write\r\nX: y",
                         "http://[::1/write"};
    for (const char *b : bad) {
        push_target t;
        std::string err;
        EXPECT_FALSE(parse_push_url(b, &t, &err)) << b;
        EXPECT_EQ(err.rfind("zolt: --push needs http://HOST[:PORT]/PATH", 0), 0u) << err;
    }
}

} // namespace
