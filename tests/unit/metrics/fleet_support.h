// Clients and a store for the endpoint and pusher tests, driven in the test's
// own thread: each step lets zolt's side run (metrics_io_now) as the loop's
// wait would.
#pragma once
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "metrics/io.h"

namespace fleet_test {

inline double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Lets zolt's side run for `secs`, as the wait between passes would.
inline void drive(double secs) {
    double end = now() + secs;
    do {
        metrics_io_now();
        poll(nullptr, 0, 2);
    } while (now() < end);
}

// A connected TCP socket to host:port, or -1.
inline int dial(const char *host, int port, int family = AF_INET) {
    sockaddr_storage ss = {};
    socklen_t len;
    if (family == AF_INET6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, host, &a->sin6_addr);
        len = sizeof(*a);
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, host, &a->sin_addr);
        len = sizeof(*a);
    }
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr *>(&ss), len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `request` (as much as the server takes) and reads the answer until
// the server closes, driving the server meanwhile. "" when nothing came.
inline std::string talk(int fd, const std::string &request, double limit = 5) {
    size_t sent = 0;
    std::string got;
    double end = now() + limit;
    while (now() < end) {
        metrics_io_now();
        if (sent < request.size()) {
            ssize_t n =
                send(fd, request.data() + sent, request.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<size_t>(n);
            if (n < 0 && errno != EAGAIN) sent = request.size(); // the server closed
        }
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 2) <= 0) continue;
        char buf[65536];
        ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
        if (n == 0 || (n < 0 && errno != EAGAIN)) break;
    }
    close(fd);
    return got;
}

inline std::string get(int port, const std::string &path, const std::string &headers = "",
                       const char *method = "GET") {
    int fd = dial("127.0.0.1", port);
    if (fd < 0) return "";
    return talk(fd, std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                        headers + "Connection: close\r\n\r\n");
}

// The status code of an answer (0 when it is none).
inline int status_of(const std::string &answer) {
    int code = 0;
    return sscanf(answer.c_str(), "HTTP/1.%*d %d", &code) == 1 ? code : 0;
}
inline std::string body_of(const std::string &answer) {
    size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? "" : answer.substr(at + 4);
}
inline std::string header_of(const std::string &answer, const std::string &name) {
    std::string head = answer.substr(0, answer.find("\r\n\r\n"));
    std::string low = head;
    for (char &c : low) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string key = "\r\n" + name + ":";
    for (char &c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    size_t at = low.find(key);
    if (at == std::string::npos) return "";
    size_t from = head.find_first_not_of(' ', at + key.size());
    return head.substr(from, head.find("\r\n", from) - from);
}

// A port nothing listens on (that of a socket bound then closed).
inline int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    socklen_t len = sizeof(a);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

} // namespace fleet_test
