// Benchmark of the local relay against a direct connection and socat, all through the same
// CONNECT proxy. Two modes:
//   relay_bench serve-relay RELAY_PORT PROXY_PORT TARGET_HOST TARGET_PORT
//       runs the shell's relay alone, as the shell does, until killed;
//   relay_bench measure BACKEND_PORT DIRECT_PORT RELAY_PORT SOCAT_PORT
//       serves a small HTTP backend on BACKEND_PORT and measures the three ways to it.
#include "net/relay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t gibibyte = 1024UL * 1024 * 1024;

// Loops because send() may take only part of the buffer. MSG_NOSIGNAL makes a write to a closed
// connection come back as an error; without it SIGPIPE would end the whole benchmark.
bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The caller owns the returned descriptor; -1 means no connection. A failed socket() ends here
// too, since connect() refuses a descriptor of -1.
int connect_to(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this, Nagle's algorithm could hold back a small write until earlier data is
    // acknowledged, and the wait would show up in the latency figures.
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd;
}

// Closes without leaving TIME_WAIT behind, so fresh-connection runs do not run out of ports.
void close_abortively(int fd) {
    // Lingering switched on with a zero timeout makes close() reset the connection and drop unsent
    // data, so this is for a connection whose answer has been read or given up.
    linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd);
}

// --- the backend: "GET /small" answers 2 bytes, "GET /bulk?bytes=N" answers N bytes -------------

void serve_backend_connection(int fd) {
    // Shared by all connection threads: it is initialised once and then only read, so it needs no
    // lock.
    static const std::string block(65536, 'x');
    // Keeps what arrived beyond the current request, so a request split over several reads, or two
    // in one read, are both handled.
    std::string pending;
    char buffer[16384];
    while (true) {
        auto end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        std::string request = pending.substr(0, end);
        // The 4 is the length of the blank line's "\r\n\r\n". Request bodies are not expected:
        // whatever follows is taken as the start of the next request.
        pending.erase(0, end + 4);
        // Two also marks the small answer further down: a size of 2 sends "ok" along with the
        // header and skips the block loop. Any path without the bulk text gets it.
        std::size_t body = 2;
        // The marker is 12 characters long, and the number after it ends at the space before
        // "HTTP/1.1", where std::stoull stops.
        if (auto bulk = request.find("/bulk?bytes="); bulk != std::string::npos)
            body = std::stoull(request.substr(bulk + 12));
        std::string header = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body) + "\r\n\r\n";
        if (body == 2)
            header += "ok";
        if (!send_all(fd, header.data(), header.size()))
            break;
        // With 64 connections each request asks for 16777216 bytes, which leave as 256 blocks of
        // 65536; a size that is no multiple of the block ends with a shorter one.
        for (std::size_t left = body == 2 ? 0 : body; left > 0;) {
            auto chunk = std::min(left, block.size());
            if (!send_all(fd, block.data(), chunk))
                break;
            left -= chunk;
        }
        // Otherwise the connection stays open for the next request, until the client closes it and
        // recv() returns 0 or an error.
        if (request.find("Connection: close") != std::string::npos)
            break;
    }
    ::close(fd);
}

// Binds and listens on the calling thread, so a port that cannot be had ends the process before
// anything is measured. Accepting then goes on in the background for the life of the process.
void run_backend(std::uint16_t port) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets a new run bind the port while connections of an earlier run still sit in TIME_WAIT.
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    auto address = loopback(port);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1024) != 0) {
        std::perror("backend");
        std::exit(1);
    }
    // The listener is captured by value because this thread outlives the function. Each accepted
    // connection gets its own detached thread, which may block freely and closes the descriptor
    // itself.
    std::thread([listener] {
        while (true) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                std::thread(serve_backend_connection, fd).detach();
            }
        }
    }).detach();
}

// --- the client ---------------------------------------------------------------------------------

// Reads one response; returns the body size, or -1.
long long read_response(int fd, std::string& pending) {
    char buffer[65536];
    std::size_t end;
    // The header can arrive in pieces or together with the start of the body, so reading goes on
    // until the blank line is found in what has gathered.
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return -1;
        pending.append(buffer, static_cast<std::size_t>(got));
    }
    // The name with its colon and space is 16 characters, spelt exactly as the backend writes it;
    // the number ends at the carriage return.
    auto length_at = pending.find("Content-Length: ");
    std::size_t body = std::stoull(pending.substr(length_at + 16));
    // For the small answer the blank line starts at 34 and 40 bytes have arrived, so 40 - 38 = 2
    // body bytes are already here and the loop below is skipped.
    std::size_t have = pending.size() - (end + 4);
    // Nothing of a later response can be lost here, because the callers send their next request
    // only after this one has been read.
    pending.clear();
    while (have < body) {
        // Body bytes are counted and discarded. The limit keeps the read from running past this
        // response on a connection that is used again.
        ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, body - have), 0);
        if (got <= 0)
            return -1;
        have += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(body);
}

// Splits one gibibyte evenly, so 64 connections fetch 16 MiB each. The clock covers starting the
// threads, connecting and the slowest worker's finish. A failure in any worker makes the result 0.
double throughput_mib_per_second(std::uint16_t port, int connections) {
    std::size_t each = gibibyte / static_cast<std::size_t>(connections);
    std::atomic<bool> failed = false;
    auto start = Clock::now();
    std::vector<std::thread> workers;
    // The workers capture locals by reference, which holds because they are all joined before this
    // function returns.
    for (int i = 0; i < connections; ++i)
        workers.emplace_back([&] {
            int fd = connect_to(port);
            std::string request = "GET /bulk?bytes=" + std::to_string(each) + " HTTP/1.1\r\nHost: b\r\n\r\n";
            std::string pending;
            if (fd < 0 || !send_all(fd, request.data(), request.size()) ||
                read_response(fd, pending) != static_cast<long long>(each))
                failed = true;
            if (fd >= 0)
                close_abortively(fd);
        });
    for (auto& worker : workers)
        worker.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return failed ? 0
                  : static_cast<double>(each * static_cast<std::size_t>(connections)) / (1024.0 * 1024.0) /
                        seconds;
}

// Both figures are in microseconds; when failed is set they are zero and mean nothing.
struct Latency {
    double median_us = 0;
    double p99_us = 0;
    bool failed = false;
};

// The total is shared by all connections, not counted for each: 64 workers together make 10000
// requests, and a faster one makes more of them.
Latency request_latency(std::uint16_t port, int connections, bool keep_alive, int total = 10000) {
    // Each worker appends only to its own inner vector and the outer one keeps its size, so
    // samples are gathered without a lock.
    std::vector<std::vector<double>> samples(static_cast<std::size_t>(connections));
    std::atomic<int> next = 0;
    std::atomic<bool> failed = false;
    std::vector<std::thread> workers;
    for (int i = 0; i < connections; ++i)
        workers.emplace_back([&, i] {
            const std::string request = keep_alive
                                            ? "GET /small HTTP/1.1\r\nHost: b\r\n\r\n"
                                            : "GET /small HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n";
            // A descriptor of -1 means the next request must connect first. Fresh mode returns to
            // it after each request; kept-alive mode connects once per worker.
            int fd = -1;
            std::string pending;
            // Each call draws the next ticket, 0 to 9999 for the default total, and a higher one
            // ends the worker. After a failure elsewhere the others stop at their next turn.
            while (next.fetch_add(1) < total && !failed) {
                auto start = Clock::now();
                if (fd < 0)
                    fd = connect_to(port);
                if (fd < 0 || !send_all(fd, request.data(), request.size()) ||
                    read_response(fd, pending) != 2) {
                    failed = true;
                    break;
                }
                // In fresh mode the sample includes connecting; in kept-alive mode just the
                // worker's first one does. Closing falls outside the timing in both.
                samples[static_cast<std::size_t>(i)].push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                if (!keep_alive) {
                    close_abortively(fd);
                    fd = -1;
                }
            }
            if (fd >= 0)
                close_abortively(fd);
        });
    for (auto& worker : workers)
        worker.join();
    std::vector<double> all;
    for (auto& part : samples)
        all.insert(all.end(), part.begin(), part.end());
    if (failed || all.empty())
        return {0, 0, true};
    std::sort(all.begin(), all.end());
    // With 10000 sorted samples the median is the one at index 5000 and the 99th percentile the
    // one at index 9900.
    return {all[all.size() / 2], all[std::min(all.size() - 1, all.size() * 99 / 100)], false};
}

// Only the backend is started here; whatever listens on the relay and socat ports must already be
// running and lead to it. The ways are measured one after another, so they do not compete.
int measure(std::uint16_t backend, std::uint16_t direct, std::uint16_t relay, std::uint16_t socat) {
    run_backend(backend);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    struct Way {
        const char* name;
        std::uint16_t port;
    };
    const Way ways[] = {{"direct", direct}, {"relay", relay}, {"socat", socat}};

    std::printf(
        "Relay benchmark: the same CONNECT proxy behind the relay and behind socat; 2 cores, loopback.\n\n");
    std::printf("%-34s %12s %12s %12s %14s %14s\n", "throughput of 1 GiB (MiB/s)", "direct", "relay", "socat",
                "relay/socat", "relay/direct");
    for (int connections : {1, 64}) {
        // Same order as the ways array: direct, relay, socat. The ratios below rely on these
        // positions.
        double figures[3];
        for (int i = 0; i < 3; ++i)
            figures[i] = throughput_mib_per_second(ways[i].port, connections);
        std::printf(
            "%-34s %12.0f %12.0f %12.0f %14.2f %14.2f\n",
            (std::to_string(connections) + (connections == 1 ? " connection" : " connections")).c_str(),
            figures[0], figures[1], figures[2], figures[1] / figures[2], figures[1] / figures[0]);
        // Redirected output is fully buffered, so without the flush a finished row would stay
        // unseen through the long runs that follow.
        std::fflush(stdout);
    }
    std::printf("\n%-34s %12s %12s %12s %14s\n", "10 000 requests, median/p99 (µs)", "direct", "relay",
                "socat", "socat/relay");
    for (bool keep_alive : {true, false}) {
        for (int connections : {1, 64}) {
            Latency figures[3];
            for (int i = 0; i < 3; ++i)
                figures[i] = request_latency(ways[i].port, connections, keep_alive);
            auto cell = [](const Latency& latency) {
                char text[32];
                if (latency.failed)
                    std::snprintf(text, sizeof text, "failed");
                else
                    std::snprintf(text, sizeof text, "%.0f/%.0f", latency.median_us, latency.p99_us);
                return std::string(text);
            };
            char ratio[32];
            // Socat is divided by the relay here, the reverse of the throughput table, because
            // less time is better: 120 against 100 gives 1.20 in the relay's favour.
            std::snprintf(ratio, sizeof ratio, "%.2f/%.2f", figures[2].median_us / figures[1].median_us,
                          figures[2].p99_us / figures[1].p99_us);
            std::string label = std::string(keep_alive ? "kept alive, " : "fresh, ") +
                                std::to_string(connections) +
                                (connections == 1 ? " connection" : " connections");
            // The strings returned by cell() are temporaries that live until the end of this
            // statement, long enough for printf to read them.
            std::printf("%-34s %12s %12s %12s %14s\n", label.c_str(), cell(figures[0]).c_str(),
                        cell(figures[1]).c_str(), cell(figures[2]).c_str(), ratio);
            std::fflush(stdout);
        }
    }
    std::printf(
        "\nRatios: relay/socat and relay/direct above 1 mean the relay moves more bytes; socat/relay above 1 "
        "means the relay answers sooner.\n");
    return 0;
}

} // namespace

// A mode is chosen by its word and its exact number of arguments together; anything else prints
// the usage and exits with 2.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 5 && arguments[0] == "serve-relay") {
        mirovela::Environment environment;
        environment.relay_port = static_cast<std::uint16_t>(std::stoi(arguments[1]));
        environment.daemon_proxy_port = static_cast<std::uint16_t>(std::stoi(arguments[2]));
        mirovela::net::Relay relay;
        auto url =
            relay.bridge_to(environment, arguments[3], static_cast<std::uint16_t>(std::stoi(arguments[4])));
        // Checked before the URL is read, since the URL is dereferenced below without a test of
        // its own.
        if (!relay.started()) {
            std::fprintf(stderr, "the relay could not listen on %s\n", arguments[1].c_str());
            return 1;
        }
        std::printf("relay at %s\n", url->c_str());
        // The loop below does not end, so a script reading this line through a pipe would wait
        // forever without the flush. The relay is a local of this block and lives as long as the
        // loop runs.
        std::fflush(stdout);
        while (true)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    // Serves the backend alone, for use with the latency mode, which starts none.
    if (arguments.size() == 2 && arguments[0] == "backend") {
        run_backend(static_cast<std::uint16_t>(std::stoi(arguments[1])));
        while (true)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (arguments.size() == 4 && arguments[0] == "latency") { // one figure, for looking closer
        auto figure = request_latency(static_cast<std::uint16_t>(std::stoi(arguments[1])),
                                      std::stoi(arguments[2]), arguments[3] == "kept-alive");
        std::printf("median %.0f µs, p99 %.0f µs%s\n", figure.median_us, figure.p99_us,
                    figure.failed ? " (failed)" : "");
        return figure.failed ? 1 : 0;
    }
    if (arguments.size() == 5 && arguments[0] == "measure")
        return measure(static_cast<std::uint16_t>(std::stoi(arguments[1])),
                       static_cast<std::uint16_t>(std::stoi(arguments[2])),
                       static_cast<std::uint16_t>(std::stoi(arguments[3])),
                       static_cast<std::uint16_t>(std::stoi(arguments[4])));
    std::fprintf(
        stderr,
        "usage: relay_bench serve-relay RELAY PROXY HOST PORT | measure BACKEND DIRECT RELAY SOCAT\n");
    return 2;
}
