// The endpoint: an HTTP server of the figures metrics_latest() holds, driven
// from the wait between passes (no thread of its own). It answers GET of
// /metrics and / only, and changes nothing.
#pragma once
#include <string>
#include <utility>
#include <vector>

// Where to listen: a numeric IPv4 or IPv6 address and a port.
struct listen_address {
    std::string host = "127.0.0.1";
    int port = 0;
    bool ipv6 = false;
};
// "[ADDR:]PORT" or "[IPV6]:PORT"; without an address 127.0.0.1. False with
// the reason in *err.
bool parse_listen(const char *arg, listen_address *out, std::string *err);

// The subset of an exporter web config zolt reads: TLS and basic auth users.
struct web_config {
    std::string cert_file, key_file;                        // both or neither
    std::vector<std::pair<std::string, std::string>> users; // name, bcrypt hash
};
// Reads FILE; false with the reason (and the line) in *err.
bool read_web_config(const char *path, web_config *out, std::string *err);

// The limits of a client; the defaults are those zolt runs with.
struct serve_limits {
    unsigned connections = 64;   // open at once
    unsigned idle_seconds = 10;  // an idle connection is closed after this
    unsigned memory = 32 * 1024; // per connection: the request line and headers fit in it
    unsigned headers = 64;       // header lines of a request
};

// True when this build has the endpoint (libmicrohttpd), and TLS in it.
bool serve_built();
bool serve_tls_built();
// Listens; false with the reason in *err. `config` may be null.
bool serve_start(const listen_address &at, const web_config *config, std::string *err,
                 const serve_limits &limits = serve_limits());
void serve_stop();
// The port listened on (the one the kernel chose for port 0), 0 when not serving.
int serve_port();
// The connections open now.
unsigned serve_connections();
// The descriptor to wait on for the server's input (-1 when not serving), and
// the milliseconds until it must run at the latest (-1: no limit).
int serve_fd();
long serve_timeout_ms();
// Handles whatever is ready, without blocking.
void serve_run();
