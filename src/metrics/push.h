// The pusher: each pass's Influx line protocol text, POSTed to an HTTP /write
// endpoint (InfluxDB 1.x, VictoriaMetrics) from the wait between passes, with
// non-blocking sockets. A bounded queue holds the passes the store has not
// taken; past its limit the oldest are dropped and counted.
#pragma once
#include <cstddef>
#include <string>

struct push_target {
    std::string url;  // as given
    std::string host; // name or numeric address (IPv6 without brackets)
    std::string port;
    std::string path; // with the query: /write?db=zolt
};
// "http://HOST[:PORT]/PATH[?QUERY]"; false with the reason in *err.
bool parse_push_url(const char *arg, push_target *out, std::string *err);

struct push_limits {
    size_t queue = 1000;          // passes kept while the store does not take them
    size_t batch = 100;           // passes sent in one request
    unsigned answer_seconds = 10; // a request not answered in this time has failed
};
// Resolves the host once, here; false with the reason in *err.
bool push_start(const push_target &to, const push_limits &limits, std::string *err);
void push_stop();
bool push_on();
// Queues the text of one pass (dropping the oldest past the limit).
void push_queue(std::string influx);

// The descriptor to wait on and its poll events (-1 when none), the
// milliseconds until push_run must run at the latest (-1: no limit).
int push_fd(short *events);
long push_timeout_ms();
// Takes the pusher as far as it goes without blocking.
void push_run();

struct push_counts {
    long sent = 0;    // passes the store took
    long dropped = 0; // passes dropped past the queue's limit
    long refused = 0; // passes the store answered with a client error (4xx): never retried
    size_t queued = 0;
    bool failing = false; // the last try failed
};
push_counts push_stats();
