// Stand-in for the network daemon `tailscaled`. It checks the five arguments the shell passes,
// writes diagnostics to standard output, and serves the outbound HTTP proxy: a CONNECT for a
// target is routed by "tailscaled-routes.json" in the folder it was started from (re-read for
// every request):
//
//   {"peer:8000": {"to": "127.0.0.1:5000"},                     200, then bytes both ways
//    "old:80":    {"to": "127.0.0.1:5000", "answer": "http10"}, an HTTP/1.0 200 status line
//    "deny:80":   {"answer": "403"},                            403 and close
//    "eager:80":  {"to": "127.0.0.1:5000", "coalesce": true}}   header and the peer's first bytes
//                                                               in one packet
// Unknown targets get 502.
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One send may accept only part of the buffer, so the pointer and the remaining size advance by
// what was taken until nothing is left. Returns false once the connection fails, and true at once
// for size 0.
bool send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it
        // SIGPIPE would end the whole daemon, with its other tunnels.
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

int connect_to(const std::string& host_port) {
    auto colon = host_port.rfind(':');
    if (colon == std::string::npos)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(host_port.substr(colon + 1))));
    if (::inet_pton(AF_INET, host_port.substr(0, colon).c_str(), &address.sin_addr) != 1)
        return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies both ways until both sides have finished, passing half-closes on.
void pump(int client, int peer) {
    bool client_open = true, peer_open = true;
    char buffer[65536];
    while (client_open || peer_open) {
        // poll ignores negative descriptors and reports no events for them, so a finished side
        // drops out while the other direction keeps running.
        pollfd fds[2] = {{client_open ? client : -1, POLLIN, 0}, {peer_open ? peer : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents)
                continue;
            int from = i == 0 ? client : peer, to = i == 0 ? peer : client;
            ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
            // A result of 0 is end of stream and a negative one an error; testing this first keeps
            // a negative count out of the size cast. Only the write half is shut down, so data
            // coming back from that side can still be read.
            if (got <= 0 || !send_all(to, buffer, static_cast<size_t>(got))) {
                ::shutdown(to, SHUT_WR);
                (i == 0 ? client_open : peer_open) = false;
            }
        }
    }
}

void serve(int client, fs::path routes_file) {
    std::string header;
    char byte;
    // Reading byte by byte stops exactly behind the blank line, so anything the client sent right
    // after its header stays in the socket for pump.
    while (!header.ends_with("\r\n\r\n") && header.size() < 65536 && ::recv(client, &byte, 1, 0) == 1)
        header.push_back(byte);
    std::string target;
    if (header.starts_with("CONNECT ")) {
        // "CONNECT " has 8 characters. In "CONNECT peer:8000 HTTP/1.1" the next blank is at 17, so
        // 9 characters from position 8 give "peer:8000".
        auto end = header.find(' ', 8);
        target = header.substr(8, end == std::string::npos ? std::string::npos : end - 8);
    }
    std::ifstream file(routes_file);
    // With exceptions off, an absent or unparsable file yields a value that is not an object, so
    // the route stays null and the answer becomes 502.
    auto routes = nlohmann::json::parse(file, nullptr, false);
    nlohmann::json route = routes.is_object() && routes.contains(target) ? routes[target] : nlohmann::json();
    std::cout << "fake tailscaled: CONNECT " << target << std::endl;

    std::string answer = route.is_object() ? route.value("answer", "200") : "502";
    if (answer == "403" || answer == "502") {
        std::string status =
            answer == "403" ? "HTTP/1.1 403 Forbidden\r\n\r\n" : "HTTP/1.1 502 Bad Gateway\r\n\r\n";
        send_all(client, status.data(), status.size());
        ::close(client);
        return;
    }
    int peer = connect_to(route.value("to", ""));
    if (peer < 0) {
        std::string status = "HTTP/1.1 502 Bad Gateway\r\n\r\n";
        send_all(client, status.data(), status.size());
        ::close(client);
        return;
    }
    std::string status = answer == "http10" ? "HTTP/1.0 200 Connection established\r\n\r\n"
                                            : "HTTP/1.1 200 Connection established\r\n\r\n";
    // The client's status line is held back until the peer sends or closes, so this option suits
    // peers that speak first. Up to 4096 bytes join the header; pump passes on the rest.
    if (route.value("coalesce", false)) {
        char first[4096];
        ssize_t got = ::recv(peer, first, sizeof first, 0);
        if (got > 0)
            status.append(first, static_cast<size_t>(got));
    }
    if (send_all(client, status.data(), status.size()))
        pump(client, peer);
    ::close(peer);
    ::close(client);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::vector<std::string> expected_prefixes = {
        "--tun=userspace-networking", "--no-logs-no-support",
        "--socket=", "--state=", "--outbound-http-proxy-listen=127.0.0.1:"};
    // The count is compared first because the loop indexes both lists with the same i.
    bool well_formed = arguments.size() == expected_prefixes.size();
    for (size_t i = 0; well_formed && i < arguments.size(); ++i)
        well_formed = arguments[i].starts_with(expected_prefixes[i]);
    // Tests stop every daemon they caused to be started through this list.
    std::ofstream(fs::path(argv[0]).parent_path() / "tailscaled-pids", std::ios::app) << ::getpid() << "\n";
    std::cout << "fake tailscaled: started with " << nlohmann::json(arguments).dump() << std::endl;
    if (!well_formed) {
        std::cerr << "fake tailscaled: unexpected arguments" << std::endl;
        return 2;
    }
    auto port = static_cast<uint16_t>(std::stoi(arguments[4].substr(expected_prefixes[4].size())));
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 512) != 0) {
        std::cerr << "fake tailscaled: cannot listen on " << port << ": " << std::strerror(errno)
                  << std::endl;
        return 1;
    }
    // Written after listen has succeeded, so a client that connects on seeing this line is queued
    // even before the first accept.
    std::cerr << "fake tailscaled: proxy on 127.0.0.1:" << port << std::endl;
    fs::path routes_file = fs::path(argv[0]).parent_path() / "tailscaled-routes.json";
    while (true) {
        int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Detached, so an open tunnel does not hold up the next accept. The thread gets its own
        // copies of the descriptor and the path, and serve closes the descriptor.
        std::thread(serve, client, routes_file).detach();
    }
}
