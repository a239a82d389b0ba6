#include "metrics/serve.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#include "metrics/latest.h"

bool parse_listen(const char *arg, listen_address *out, std::string *err) {
    std::string s = arg ? arg : "";
    listen_address a;
    std::string port;
    if (!s.empty() && s[0] == '[') {
        size_t close = s.find(']');
        if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') {
            *err = "zolt: --listen needs [IPV6-ADDRESS]:PORT, not '" + s + "'";
            return false;
        }
        a.host = s.substr(1, close - 1);
        a.ipv6 = true;
        port = s.substr(close + 2);
    } else if (size_t colon = s.rfind(':'); colon != std::string::npos) {
        a.host = s.substr(0, colon);
        port = s.substr(colon + 1);
    } else {
        port = s;
    }
    char *end = nullptr;
    errno = 0;
    long p = port.empty() ? -1 : strtol(port.c_str(), &end, 10);
    if (port.empty() || !isdigit(static_cast<unsigned char>(port[0])) || *end || errno || p < 0 ||
        p > 65535) {
        *err = "zolt: --listen needs [ADDRESS:]PORT with a port of 0 to 65535, not '" + s + "'";
        return false;
    }
    a.port = static_cast<int>(p);
    unsigned char buf[sizeof(struct in6_addr)];
    if (inet_pton(a.ipv6 ? AF_INET6 : AF_INET, a.host.c_str(), buf) != 1) {
        *err = "zolt: --listen needs a numeric " + std::string(a.ipv6 ? "IPv6" : "IPv4") +
               " address (IPv6 in brackets: [::1]:PORT), not '" + a.host + "'";
        return false;
    }
    *out = a;
    return true;
}

// A value of the config: blanks around it, an optional pair of quotes.
static bool config_value(std::string v, std::string *out) {
    size_t b = v.find_first_not_of(' ');
    size_t e = v.find_last_not_of(' ');
    v = b == std::string::npos ? "" : v.substr(b, e - b + 1);
    if (v.size() >= 2 && (v[0] == '\'' || v[0] == '"')) {
        if (v.back() != v[0]) return false;
        v = v.substr(1, v.size() - 2);
    } else if (!v.empty() && (v[0] == '\'' || v[0] == '"' || v[0] == '{' || v[0] == '[' ||
                              v[0] == '&' || v[0] == '*' || v[0] == '|' || v[0] == '>')) {
        return false; // YAML this reader does not take
    }
    *out = v;
    return true;
}

bool read_web_config(const char *path, web_config *out, std::string *err) {
    std::ifstream in(path);
    if (!in) {
        *err = std::string("zolt: cannot read the web config ") + path + ": " + strerror(errno);
        return false;
    }
    std::string dir = path;
    dir = dir.find('/') == std::string::npos ? "" : dir.substr(0, dir.rfind('/') + 1);
    web_config c;
    std::string section, line;
    std::set<std::string> seen;
    int n = 0;
    auto fail = [&](const std::string &why) {
        *err = std::string("zolt: web config ") + path + " line " + std::to_string(n) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        n++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A comment starts a line or follows a blank (a # inside a hash is data).
        size_t hash = line.find(" #");
        if (hash != std::string::npos) line.erase(hash);
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#') continue;
        if (line.find('\t') != std::string::npos) return fail("tabs are not allowed");
        size_t colon = line.find(':');
        if (colon == std::string::npos) return fail("expected 'key: value'");
        std::string key = line.substr(first, colon - first);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::string value;
        if (!config_value(line.substr(colon + 1), &value))
            return fail("only plain or quoted values are read");
        if (key.size() >= 2 && (key[0] == '"' || key[0] == '\'') && key.back() == key[0])
            key = key.substr(1, key.size() - 2);
        if (first == 0) {
            if (!value.empty()) return fail("'" + key + "' must be followed by its entries");
            if (key != "tls_server_config" && key != "basic_auth_users")
                return fail("'" + key +
                            "' is not read by zolt (only tls_server_config and basic_auth_users)");
            if (!seen.insert(key).second) return fail("'" + key + "' is given twice");
            section = key;
            continue;
        }
        if (section.empty()) return fail("an entry outside tls_server_config or basic_auth_users");
        if (value.empty()) return fail("'" + key + "' has no value");
        if (section == "tls_server_config") {
            std::string file = value[0] == '/' ? value : dir + value;
            if (key == "cert_file")
                c.cert_file = file;
            else if (key == "key_file")
                c.key_file = file;
            else
                return fail("'" + key + "' is not read by zolt (only cert_file and key_file)");
        } else {
            if (value.compare(0, 4, "$2a$") && value.compare(0, 4, "$2b$") &&
                value.compare(0, 4, "$2y$"))
                return fail("the password of '" + key + "' is not a bcrypt hash");
            for (auto &u : c.users)
                if (u.first == key) return fail("user '" + key + "' is given twice");
            c.users.emplace_back(key, value);
        }
    }
    if (c.cert_file.empty() != c.key_file.empty())
        return fail("tls_server_config needs both cert_file and key_file");
    if (seen.count("basic_auth_users") && c.users.empty())
        return fail("basic_auth_users has no users");
    *out = c;
    return true;
}

#ifdef ZOLT_HAVE_MHD
#include <crypt.h>
#include <microhttpd.h>

static MHD_Daemon *daemon_now;
static int listen_fd = -1;
static int port_now;
static serve_limits limits_now;
static web_config config_now;
static std::string cert_pem, key_pem;
// Answers of bcrypt already worked out: each costs tens of milliseconds, which
// the wait between passes must not spend on every scrape.
static std::set<std::string> auth_good, auth_bad;

bool serve_built() { return true; }
bool serve_tls_built() { return MHD_is_feature_supported(MHD_FEATURE_TLS) == MHD_YES; }

static bool slurp(const std::string &file, std::string *out, std::string *err) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    if (in) ss << in.rdbuf();
    if (!in || ss.str().empty()) {
        *err = "zolt: cannot read " + file +
               (in ? ": it is empty" : ": " + std::string(strerror(errno)));
        return false;
    }
    *out = ss.str();
    return true;
}

static MHD_Result answer(MHD_Connection *c, unsigned status, const std::string &body,
                         const char *type, const char *extra = nullptr,
                         const char *extra_value = nullptr) {
    MHD_Response *r = MHD_create_response_from_buffer(body.size(), const_cast<char *>(body.data()),
                                                      MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    MHD_add_response_header(r, "Content-Type", type);
    if (extra) MHD_add_response_header(r, extra, extra_value);
    MHD_Result ok = MHD_queue_response(c, status, r);
    MHD_destroy_response(r);
    return ok;
}

static bool same(const char *a, const char *b) {
    size_t la = strlen(a), lb = strlen(b);
    unsigned char d = la != lb;
    for (size_t i = 0; i < la && i < lb; i++) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

enum class auth { ok, refused, busy };

// bcrypt is slow by design: a flood of new passwords would hold the loop for
// seconds. At most a few new checks a second; beyond them "try later".
static double check_tokens = 5, check_last = 0;
static bool check_allowed() {
    double &tokens = check_tokens, &last = check_last;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    double now = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    tokens = std::min(5.0, tokens + (now - last) * 5);
    last = now;
    if (tokens < 1) return false;
    tokens -= 1;
    return true;
}

static auth authorised(MHD_Connection *c) {
    if (config_now.users.empty()) return auth::ok;
    char *pass = nullptr;
    char *user = MHD_basic_auth_get_username_password(c, &pass);
    auth result = auth::refused;
    if (user && pass) {
        std::string key = std::string(user) + '\0' + pass;
        if (auth_good.count(key)) {
            result = auth::ok;
        } else if (!auth_bad.count(key) && !check_allowed()) {
            result = auth::busy;
        } else if (!auth_bad.count(key)) {
            bool ok = false;
            for (auto &u : config_now.users) {
                if (u.first != user) continue;
                static struct crypt_data cd;
                cd.initialized = 0;
                const char *h = crypt_r(pass, u.second.c_str(), &cd);
                ok = h && same(h, u.second.c_str());
            }
            auto &cache = ok ? auth_good : auth_bad;
            if (cache.size() >= 64) cache.clear();
            cache.insert(key);
            result = ok ? auth::ok : auth::refused;
        }
    }
    if (user) MHD_free(user);
    if (pass) MHD_free(pass);
    return result;
}

static MHD_Result count_header(void *cls, MHD_ValueKind, const char *, const char *) {
    (*static_cast<unsigned *>(cls))++;
    return MHD_YES;
}

static const char page[] =
    "<!DOCTYPE html>\n<html><head><title>zolt</title></head><body>\n"
    "<h1>zolt</h1>\n<p>The figures of the last snapshot: <a href=\"metrics\">/metrics</a> "
    "(OpenMetrics, or the Prometheus text format).</p>\n</body></html>\n";

static MHD_Result on_request(void *, MHD_Connection *c, const char *url, const char *method,
                             const char *, const char *, size_t *upload_size, void **state) {
    // The first call comes with the headers alone. A request refused is
    // answered then, and its connection closed without reading a body; an
    // answer of figures waits for the request's end, so that the connection
    // can carry the next scrape.
    static int seen;
    if (!*state) {
        unsigned headers = 0;
        MHD_get_connection_values(c, MHD_HEADER_KIND, count_header, &headers);
        if (headers > limits_now.headers)
            return answer(c, 431, "too many header lines\n", "text/plain; charset=utf-8");
        if (strcmp(method, "GET") != 0)
            return answer(c, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET is answered\n",
                          "text/plain; charset=utf-8", "Allow", "GET");
        *state = &seen;
        return MHD_YES;
    }
    if (*upload_size) {
        *upload_size = 0; // a GET's body is read and forgotten
        return MHD_YES;
    }
    bool metrics = strcmp(url, "/metrics") == 0;
    if (!metrics && strcmp(url, "/") != 0)
        return answer(c, MHD_HTTP_NOT_FOUND, "not found: only /metrics and /\n",
                      "text/plain; charset=utf-8");
    auth a = authorised(c);
    if (a == auth::busy)
        return answer(c, 429, "too many new passwords: try again later\n",
                      "text/plain; charset=utf-8", "Retry-After", "1");
    if (a == auth::refused) {
        MHD_Response *r = MHD_create_response_from_buffer(13, const_cast<char *>("unauthorised\n"),
                                                          MHD_RESPMEM_PERSISTENT);
        if (!r) return MHD_NO;
        MHD_Result ok = MHD_queue_basic_auth_fail_response(c, "zolt", r);
        MHD_destroy_response(r);
        return ok;
    }
    if (!metrics) return answer(c, MHD_HTTP_OK, page, "text/html; charset=utf-8");
    const exposition &e = metrics_latest();
    if (e.pass == 0)
        return answer(c, MHD_HTTP_SERVICE_UNAVAILABLE, "no snapshot has ended yet\n",
                      "text/plain; charset=utf-8", "Retry-After", "1");
    const char *accept = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Accept");
    if (accept && strstr(accept, "application/openmetrics-text"))
        return answer(c, MHD_HTTP_OK, e.openmetrics,
                      "application/openmetrics-text; version=1.0.0; charset=utf-8");
    return answer(c, MHD_HTTP_OK, e.prometheus, "text/plain; version=0.0.4; charset=utf-8");
}

static int open_listener(const listen_address &at, std::string *err) {
    sockaddr_storage ss = {};
    socklen_t len;
    if (at.ipv6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<uint16_t>(at.port));
        inet_pton(AF_INET6, at.host.c_str(), &a->sin6_addr);
        len = sizeof(*a);
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(at.port));
        inet_pton(AF_INET, at.host.c_str(), &a->sin_addr);
        len = sizeof(*a);
    }
    int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int one = 1;
    if (fd >= 0) {
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        if (at.ipv6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
    }
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&ss), len) != 0 || listen(fd, 64) != 0) {
        int e = errno;
        if (fd >= 0) close(fd);
        std::string where = at.ipv6 ? "[" + at.host + "]" : at.host;
        *err =
            "zolt: cannot listen on " + where + ":" + std::to_string(at.port) + ": " + strerror(e);
        return -1;
    }
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len) == 0)
        port_now = ntohs(at.ipv6 ? reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port
                                 : reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
    return fd;
}

bool serve_start(const listen_address &at, const web_config *config, std::string *err,
                 const serve_limits &limits) {
    serve_stop();
    config_now = config ? *config : web_config();
    limits_now = limits;
    bool tls = !config_now.cert_file.empty();
    if (tls && !serve_tls_built()) {
        *err = "zolt: this libmicrohttpd has no TLS: tls_server_config cannot be served";
        return false;
    }
    if (MHD_is_feature_supported(MHD_FEATURE_EPOLL) != MHD_YES) {
        *err = "zolt: this libmicrohttpd has no epoll, which the endpoint needs";
        return false;
    }
    if (tls && (!slurp(config_now.cert_file, &cert_pem, err) ||
                !slurp(config_now.key_file, &key_pem, err)))
        return false;
    listen_fd = open_listener(at, err);
    if (listen_fd < 0) return false;
    unsigned flags = MHD_USE_EPOLL | MHD_USE_TURBO;
    if (at.ipv6) flags |= MHD_USE_IPv6;
    if (tls) flags |= MHD_USE_TLS;
    // Without TLS the array ends before the certificate's entries.
    MHD_OptionItem opts[] = {
        {MHD_OPTION_LISTEN_SOCKET, listen_fd, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(limits.connections), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(limits.idle_seconds), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(limits.memory), nullptr},
        {tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, 0, const_cast<char *>(cert_pem.c_str())},
        {tls ? MHD_OPTION_HTTPS_MEM_KEY : MHD_OPTION_END, 0, const_cast<char *>(key_pem.c_str())},
        {MHD_OPTION_END, 0, nullptr},
    };
    daemon_now = MHD_start_daemon(flags, 0, nullptr, nullptr, on_request, nullptr, MHD_OPTION_ARRAY,
                                  opts, MHD_OPTION_END);
    if (!daemon_now) {
        *err = tls ? "zolt: the endpoint cannot start: is the TLS key or certificate valid?"
                   : "zolt: the endpoint cannot start";
        close(listen_fd);
        listen_fd = -1;
        port_now = 0;
        return false;
    }
    return true;
}

void serve_stop() {
    if (daemon_now) MHD_stop_daemon(daemon_now);
    daemon_now = nullptr;
    // MHD closes a socket it was given only at its own stop.
    listen_fd = -1;
    port_now = 0;
    auth_good.clear();
    auth_bad.clear();
    check_tokens = 5;
    check_last = 0;
}

int serve_port() { return daemon_now ? port_now : 0; }

unsigned serve_connections() {
    if (!daemon_now) return 0;
    const MHD_DaemonInfo *i = MHD_get_daemon_info(daemon_now, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
    return i ? i->num_connections : 0;
}

int serve_fd() {
    if (!daemon_now) return -1;
    const MHD_DaemonInfo *i = MHD_get_daemon_info(daemon_now, MHD_DAEMON_INFO_EPOLL_FD);
    return i ? i->epoll_fd : -1;
}

long serve_timeout_ms() {
    MHD_UNSIGNED_LONG_LONG ms = 0;
    if (!daemon_now || MHD_get_timeout(daemon_now, &ms) != MHD_YES) return -1;
    return ms > 3600000 ? 3600000 : static_cast<long>(ms);
}

void serve_run() {
    if (daemon_now) MHD_run(daemon_now);
}
#else
bool serve_built() { return false; }
bool serve_tls_built() { return false; }
bool serve_start(const listen_address &, const web_config *, std::string *err,
                 const serve_limits &) {
    *err = "zolt: this zolt was built without libmicrohttpd: --listen is not available";
    return false;
}
void serve_stop() {}
int serve_port() { return 0; }
unsigned serve_connections() { return 0; }
int serve_fd() { return -1; }
long serve_timeout_ms() { return -1; }
void serve_run() {}
#endif
