#include <gtest/gtest.h>

#ifdef ZOLT_HAVE_MHD

#include <crypt.h>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <vector>

#include "control/reset.h"
#include "fleet_support.h"
#include "metrics/latest.h"
#include "metrics/serve.h"
#include "support/support.h"

using namespace fleet_test;

namespace {

exposition sample() {
    exposition e;
    e.pass = 3;
    e.time = 1798700000.5;
    e.openmetrics = "# TYPE zolt_demo gauge\nzolt_demo{host=\"h\"} 1.5\n# EOF\n";
    e.prometheus = "# TYPE zolt_demo gauge\nzolt_demo{host=\"h\"} 1.5\n";
    e.influx = "zolt_demo,host=h value=1.5 1798700000500000000\n";
    return e;
}

struct Serve : testing::Test {
    void SetUp() override { zolt_reset(); }
    void TearDown() override { zolt_reset(); }
    int start(const char *at = "127.0.0.1:0", const web_config *config = nullptr,
              serve_limits limits = serve_limits()) {
        listen_address a;
        std::string err;
        EXPECT_TRUE(parse_listen(at, &a, &err)) << err;
        EXPECT_TRUE(serve_start(a, config, &err, limits)) << err;
        return serve_port();
    }
};

TEST_F(Serve, AnswersEachPathAndMethod) {
    int port = start();
    ASSERT_GT(port, 0);
    // Before the first pass has ended there is nothing to serve yet.
    std::string early = get(port, "/metrics");
    EXPECT_EQ(status_of(early), 503) << early;
    EXPECT_EQ(header_of(early, "Retry-After"), "1");

    metrics_publish(sample());
    struct {
        std::string path, headers, method;
        int status;
        std::string type, body;
    } const cases[] = {
        {"/metrics", "", "GET", 200, "text/plain; version=0.0.4; charset=utf-8",
         sample().prometheus},
        {"/metrics",
         "Accept: application/openmetrics-text;version=1.0.0,application/"
         "openmetrics-text;version=0.0.1;q=0.75,text/plain;version=0.0.4;q=0.5,*/*;q=0.1\r\n",
         "GET", 200, "application/openmetrics-text; version=1.0.0; charset=utf-8",
         sample().openmetrics},
        {"/metrics", "Accept: text/plain\r\n", "GET", 200,
         "text/plain; version=0.0.4; charset=utf-8", sample().prometheus},
        {"/metrics?x=1", "", "GET", 200, "text/plain; version=0.0.4; charset=utf-8",
         sample().prometheus},
        {"/nothing", "", "GET", 404, "text/plain; charset=utf-8",
         "not found: only /metrics and /\n"},
        {"/metrics/", "", "GET", 404, "text/plain; charset=utf-8",
         "not found: only /metrics and /\n"},
        {"/metrics", "", "POST", 405, "text/plain; charset=utf-8", "only GET is answered\n"},
        {"/metrics", "", "DELETE", 405, "text/plain; charset=utf-8", "only GET is answered\n"},
        {"/", "", "PUT", 405, "text/plain; charset=utf-8", "only GET is answered\n"},
    };
    for (const auto &c : cases) {
        std::string a = get(port, c.path, c.headers, c.method.c_str());
        SCOPED_TRACE(c.method + " " + c.path + " " + c.headers);
        EXPECT_EQ(status_of(a), c.status) << a;
        EXPECT_EQ(header_of(a, "Content-Type"), c.type);
        EXPECT_EQ(body_of(a), c.body);
        if (c.status == 405) {
            EXPECT_EQ(header_of(a, "Allow"), "GET");
        }
    }
    std::string page = get(port, "/");
    EXPECT_EQ(status_of(page), 200);
    EXPECT_EQ(header_of(page, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(body_of(page).find("<a href=\"metrics\">/metrics</a>"), std::string::npos) << page;
    // No request changed what is served.
    EXPECT_EQ(metrics_latest().prometheus, sample().prometheus);
    EXPECT_EQ(metrics_latest().pass, 3);
}

TEST_F(Serve, ServesEachPassAsItIsPublished) {
    int port = start();
    metrics_publish(sample());
    EXPECT_EQ(body_of(get(port, "/metrics")), sample().prometheus);
    exposition next = sample();
    next.pass = 4;
    next.prometheus = "# TYPE zolt_demo gauge\nzolt_demo{host=\"h\"} 2\n";
    metrics_publish(next);
    EXPECT_EQ(body_of(get(port, "/metrics")), next.prometheus);
}

// A scraper keeps its connection from one scrape to the next.
TEST_F(Serve, ScrapesShareAConnection) {
    int port = start();
    metrics_publish(sample());
    int fd = dial("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    std::string one = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
    std::string answers =
        talk(fd, one + one + "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    size_t n = 0;
    for (size_t at = 0; (at = answers.find("HTTP/1.1 200 OK\r\n", at)) != std::string::npos; at++)
        n++;
    EXPECT_EQ(n, 3u) << answers;
}

TEST_F(Serve, ListensOnLoopbackUnlessAnAddressIsGiven) {
    listen_address a;
    std::string err;
    ASSERT_TRUE(parse_listen("9100", &a, &err));
    EXPECT_EQ(a.host, "127.0.0.1");
    EXPECT_EQ(a.port, 9100);
    // The whole of 127/8 reaches this machine: an endpoint on 127.0.0.1 alone
    // is not reached at 127.0.0.2, one on 0.0.0.0 is.
    int port = start("0");
    metrics_publish(sample());
    int other = dial("127.0.0.2", port);
    EXPECT_LT(other, 0) << "an endpoint without an address is reached at 127.0.0.2";
    if (other >= 0) close(other);
    serve_stop();
    port = start("0.0.0.0:0");
    int fd = dial("127.0.0.2", port);
    ASSERT_GE(fd, 0) << "an endpoint on 0.0.0.0 is not reached at 127.0.0.2";
    std::string answer = talk(fd, "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(status_of(answer), 200) << answer;
}

TEST_F(Serve, ListensOnIPv6Loopback) {
    int probe = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a6 = {};
    a6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "::1", &a6.sin6_addr);
    bool have = probe >= 0 && bind(probe, reinterpret_cast<sockaddr *>(&a6), sizeof(a6)) == 0;
    if (probe >= 0) close(probe);
    if (!have) GTEST_SKIP() << "this machine has no IPv6 loopback";
    int port = start("[::1]:0");
    metrics_publish(sample());
    int fd = dial("::1", port, AF_INET6);
    ASSERT_GE(fd, 0);
    std::string answer =
        talk(fd, "GET /metrics HTTP/1.1\r\nHost: [::1]\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(body_of(answer), sample().prometheus) << answer;
    EXPECT_LT(dial("127.0.0.1", port), 0) << "[::1] also listens on IPv4";
}

TEST_F(Serve, RefusedListenAddresses) {
    const char *bad[] = {"",
                         "x",
                         "99999",
                         "-1",
                         "1.2.3",
                         ":9100",
                         "host:9100",
                         "[::1]",
                         "[::1]9100",
                         "::1:9100",
                         "1.2.3.4:",
                         "127.0.0.1:80x",
                         "[127.0.0.1]:9100",
                         "9100 "};
    for (const char *arg : bad) {
        listen_address a;
        std::string err;
        EXPECT_FALSE(parse_listen(arg, &a, &err)) << "'" << arg << "' taken";
        EXPECT_EQ(err.rfind("zolt: --listen needs ", 0), 0u) << err;
    }
    // An address in use is said, with the address.
    int port = start();
    listen_address a;
    std::string err;
    parse_listen(("127.0.0.1:" + std::to_string(port)).c_str(), &a, &err);
    serve_limits l;
    // A second server in this process replaces the first; a foreign socket on
    // the port is what a second zolt would meet.
    serve_stop();
    int held = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)), 0);
    listen(held, 1);
    EXPECT_FALSE(serve_start(a, nullptr, &err, l));
    EXPECT_EQ(err, "zolt: cannot listen on 127.0.0.1:" + std::to_string(port) +
                       ": Address already in use");
    close(held);
}

TEST_F(Serve, BadClientsAreBoundedAndLaterScrapesSucceed) {
    serve_limits limits;
    limits.connections = 16;
    limits.idle_seconds = 1;
    int port = start("127.0.0.1:0", nullptr, limits);
    metrics_publish(sample());

    // Too many header lines, and headers far bigger than a connection's memory.
    std::string many;
    for (int i = 0; i < 200; i++) many += "X-H" + std::to_string(i) + ": v\r\n";
    std::string answer = get(port, "/metrics", many);
    EXPECT_EQ(status_of(answer), 431) << answer.substr(0, 200);
    std::string huge = "X-Big: " + std::string(1 << 20, 'a') + "\r\n";
    answer = get(port, "/metrics", huge);
    int big = status_of(answer);
    EXPECT_TRUE(big == 431 || big == 413 || big == 0) << answer.substr(0, 200);
    EXPECT_NE(big, 200);
    // Garbage bytes.
    int fd = dial("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    answer = talk(fd, std::string("\x01\x02\xff garbage\r\n\r\n", 16));
    EXPECT_NE(status_of(answer), 200);
    EXPECT_EQ(status_of(get(port, "/metrics")), 200);

    // More connections than the limit, held open and idle.
    std::vector<int> idle;
    for (int i = 0; i < 60; i++) {
        int c = dial("127.0.0.1", port);
        if (c >= 0) idle.push_back(c);
        metrics_io_now();
    }
    drive(0.2);
    EXPECT_EQ(serve_connections(), 16u) << "not the limit of connections held";
    // The idle ones are closed after the idle time, and the waiting ones
    // taken in their place: all that were taken read their end.
    drive(1.6);
    int closed = 0;
    for (int c : idle) {
        char b;
        if (recv(c, &b, 1, MSG_DONTWAIT) == 0) closed++;
    }
    EXPECT_GE(closed, 16);
    EXPECT_LE(serve_connections(), 16u);
    for (int c : idle) close(c);
    drive(0.2);
    // A slow client, one byte at a time, is answered if it finishes in time.
    fd = dial("127.0.0.1", port);
    std::string req = "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    for (char ch : req) {
        send(fd, &ch, 1, MSG_NOSIGNAL);
        drive(0.005);
    }
    EXPECT_EQ(body_of(talk(fd, "")), sample().prometheus);
    // A burst of scrapes.
    int ok = 0;
    for (int i = 0; i < 200; i++) ok += status_of(get(port, "/metrics")) == 200;
    EXPECT_EQ(ok, 200);
}

// A bcrypt hash of `pass` made here, at the lowest cost.
std::string bcrypt(const char *pass) {
    char salt[64];
    EXPECT_NE(crypt_gensalt_rn("$2b$", 4, nullptr, 0, salt, sizeof(salt)), nullptr);
    struct crypt_data cd = {};
    const char *h = crypt_r(pass, salt, &cd);
    EXPECT_NE(h, nullptr);
    return h ? h : "";
}

std::string basic(const std::string &user_pass) {
    static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned v = 0;
    int bits = -6;
    for (unsigned char c : user_pass) {
        v = (v << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out += b64[(v >> bits) & 0x3f];
            bits -= 6;
        }
    }
    if (bits > -6) out += b64[((v << 8) >> (bits + 8)) & 0x3f];
    while (out.size() % 4) out += '=';
    return "Authorization: Basic " + out + "\r\n";
}

TEST_F(Serve, BasicAuthAgainstBcryptHashes) {
    temp_root dir("zolt-webcfg");
    std::string hash = bcrypt("s3cret");
    dir.write("/web.yml", "# users\nbasic_auth_users:\n  alice: " + hash + "\n  bob: '" +
                              bcrypt("other") + "'\n");
    web_config config;
    std::string err;
    ASSERT_TRUE(read_web_config(dir.path("/web.yml").c_str(), &config, &err)) << err;
    ASSERT_EQ(config.users.size(), 2u);
    EXPECT_EQ(config.users[0], std::make_pair(std::string("alice"), hash));
    int port = start("127.0.0.1:0", &config);
    metrics_publish(sample());
    struct {
        std::string headers;
        int status;
    } const cases[] = {
        {"", 401},
        {basic("alice:s3cret"), 200},
        {basic("alice:s3cret"), 200}, // the second time from the cache
        {basic("alice:wrong"), 401},
        {basic("bob:s3cret"), 401},
        {basic("carol:s3cret"), 401},
        {basic("alice:s3cret "), 401},
        {"Authorization: Bearer abc\r\n", 401},
    };
    for (const auto &c : cases) {
        std::string a = get(port, "/metrics", c.headers);
        EXPECT_EQ(status_of(a), c.status) << c.headers << a;
        if (c.status == 401) {
            EXPECT_EQ(header_of(a, "WWW-Authenticate"), "Basic realm=\"zolt\"");
            EXPECT_EQ(body_of(a).find("zolt_demo"), std::string::npos);
        } else {
            EXPECT_EQ(body_of(a), sample().prometheus);
        }
    }
    EXPECT_EQ(status_of(get(port, "/", basic("alice:wrong"))), 401);
}

// Each new password costs a bcrypt check: a flood of them is told to wait
// rather than hold the loop, while a password already checked still passes.
TEST_F(Serve, AFloodOfNewPasswordsIsToldToWait) {
    temp_root dir("zolt-webcfg");
    dir.write("/web.yml", "basic_auth_users:\n  alice: " + bcrypt("s3cret") + "\n");
    web_config config;
    std::string err;
    ASSERT_TRUE(read_web_config(dir.path("/web.yml").c_str(), &config, &err)) << err;
    int port = start("127.0.0.1:0", &config);
    metrics_publish(sample());
    ASSERT_EQ(status_of(get(port, "/metrics", basic("alice:s3cret"))), 200);
    int busy = 0, refused = 0;
    for (int i = 0; i < 40; i++) {
        std::string a = get(port, "/metrics", basic("alice:guess" + std::to_string(i)));
        busy += status_of(a) == 429;
        refused += status_of(a) == 401;
    }
    EXPECT_GE(busy, 20) << refused << " refused";
    EXPECT_EQ(busy + refused, 40);
    EXPECT_EQ(status_of(get(port, "/metrics", basic("alice:s3cret"))), 200);
}

TEST_F(Serve, WebConfigErrorsNameTheLine) {
    temp_root dir("zolt-webcfg");
    std::string hash = bcrypt("x");
    struct {
        std::string text, error;
    } const cases[] = {
        {"tls_server_config:\n\tcert_file: a\n", "line 2: tabs are not allowed"},
        {"http_server_config:\n  http2: false\n",
         "line 1: 'http_server_config' is not read by zolt (only tls_server_config and "
         "basic_auth_users)"},
        {"tls_server_config:\n  cert_file: a.crt\n  client_auth_type: RequireAndVerifyClientCert\n",
         "line 3: 'client_auth_type' is not read by zolt (only cert_file and key_file)"},
        {"tls_server_config:\n  cert_file: a.crt\n", "line 2: tls_server_config needs both "
                                                     "cert_file and key_file"},
        {"basic_auth_users:\n  alice: plain\n", "line 2: the password of 'alice' is not a bcrypt "
                                                "hash"},
        {"basic_auth_users:\n  alice: " + hash + "\n  alice: " + hash + "\n",
         "line 3: user 'alice' is given twice"},
        {"basic_auth_users:\n", "line 1: basic_auth_users has no users"},
        {"  alice: " + hash + "\n", "line 1: an entry outside tls_server_config or "
                                    "basic_auth_users"},
        {"basic_auth_users: {alice: x}\n", "line 1: only plain or quoted values are read"},
        {"basic_auth_users:\n  alice\n", "line 2: expected 'key: value'"},
        {"basic_auth_users:\n  alice:\n", "line 2: 'alice' has no value"},
        {"tls_server_config: x\n", "line 1: 'tls_server_config' must be followed by its entries"},
        {"basic_auth_users:\n  a: " + hash + "\nbasic_auth_users:\n  b: " + hash + "\n",
         "line 3: 'basic_auth_users' is given twice"},
    };
    for (const auto &c : cases) {
        dir.write("/web.yml", c.text);
        web_config config;
        std::string err;
        std::string path = dir.path("/web.yml");
        EXPECT_FALSE(read_web_config(path.c_str(), &config, &err)) << c.text;
        EXPECT_EQ(err, "zolt: web config " + path + " " + c.error) << c.text;
    }
    web_config config;
    std::string err;
    std::string missing = dir.path("/none.yml");
    EXPECT_FALSE(read_web_config(missing.c_str(), &config, &err));
    EXPECT_EQ(err, "zolt: cannot read the web config " + missing + ": No such file or directory");
}

// Runs a command to its end while the server is driven; its exit status.
int run_driven(const std::string &command) {
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    double end = now() + 30;
    while (waitpid(pid, &status, WNOHANG) == 0 && now() < end) drive(0.01);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Serve, TlsWithASelfSignedCertificate) {
    if (!serve_tls_built()) GTEST_SKIP() << "this libmicrohttpd has no TLS";
    if (system("command -v openssl >/dev/null && command -v curl >/dev/null") != 0)
        GTEST_SKIP() << "openssl and curl are needed (scripts/deps.sh test)";
    temp_root dir("zolt-tls");
    std::string d = dir.dir;
    ASSERT_EQ(system(("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                      d + "/key.pem -out " + d + "/cert.pem 2>/dev/null")
                         .c_str()),
              0);
    // Paths relative to the config's own directory.
    dir.write("/web.yml", "tls_server_config:\n  cert_file: cert.pem\n  key_file: \"key.pem\"\n"
                          "basic_auth_users:\n  alice: " +
                              bcrypt("pw") + "\n");
    web_config config;
    std::string err;
    ASSERT_TRUE(read_web_config((d + "/web.yml").c_str(), &config, &err)) << err;
    EXPECT_EQ(config.cert_file, d + "/cert.pem");
    int port = start("127.0.0.1:0", &config);
    metrics_publish(sample());
    std::string url = "https://127.0.0.1:" + std::to_string(port) + "/metrics";
    std::string out = d + "/out";
    EXPECT_EQ(
        run_driven("curl -sS --fail --cacert " + d + "/cert.pem -u alice:pw -o " + out + " " + url),
        0);
    EXPECT_EQ(read_file(out), sample().prometheus);
    // Wrong password over TLS: 401; plain HTTP on the TLS port: no answer of figures.
    EXPECT_EQ(run_driven("curl -sS --fail --cacert " + d + "/cert.pem -u alice:no -o /dev/null " +
                         url + " 2>/dev/null"),
              22);
    std::string plain = get(port, "/metrics", basic("alice:pw"));
    EXPECT_EQ(plain.find("zolt_demo"), std::string::npos);
}

} // namespace
#elif defined(ZOLT_CROSS_BUILD)
// Another target's build: its libraries need not hold libmicrohttpd.
TEST(Serve, Built) { GTEST_SKIP() << "built for another target without libmicrohttpd"; }
#else
TEST(Serve, Built) { FAIL() << "zolt was built without libmicrohttpd: --listen is not available"; }
#endif
