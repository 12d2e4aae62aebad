// A small HTTP/1.1 server on loopback for tests: fixed answers per path, every request recorded,
// one connection at a time, each closed after its answer.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mirovela::testing {

// What handle() read from one connection. The path is the request target as sent, including a
// query if there is one; a request body is not kept.
struct HttpRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
};

struct HttpAnswer {
    int status = 200;
    std::string body;
    std::string content_type = "application/octet-stream";
    // Announce the whole body but send only this many bytes, then close.
    std::optional<size_t> cut_after;
    // Extra header lines, each without the line break.
    std::vector<std::string> headers;
    // Runs before the answer is sent (e.g. to hold it back or to look at the client).
    std::function<void(const HttpRequest&)> before;
};

// One thread runs serve() from construction to destruction and handles each connection to its end
// before accepting the next. Tests talk to it through answer() and requests(), which share the
// maps with that thread under m_mutex.
class HttpServer {
  public:
    HttpServer() {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the system picks a free one; getsockname then tells which, and
        // servers in parallel tests don't collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 16) != 0)
            throw std::runtime_error("cannot listen on loopback");
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, when the socket listens and the port is known.
        m_thread = std::thread([this] { serve(); });
    }
    ~HttpServer() {
        // The thread sees the flag after at most one 20 ms poll, or once the current connection is
        // done. It is joined before the socket is closed, so it never polls a closed descriptor.
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::uint16_t port() const { return m_port; }

    void answer(const std::string& path, HttpAnswer answer) {
        // A later answer for the same path replaces the earlier one and holds for requests looked
        // up from then on.
        std::lock_guard lock(m_mutex);
        m_answers[path] = std::move(answer);
    }
    std::vector<HttpRequest> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // A loopback address where nothing listens.
    static std::string closed_url(const std::string& path) {
        // Binding without listening makes the system choose a free port; once the socket is
        // closed, connecting there is refused as long as nobody else takes the port.
        int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + path;
    }

  private:
    void serve() {
        while (!m_stop) {
            pollfd waiting{m_socket, POLLIN, 0};
            // The short timeout is what lets the loop look at m_stop while no client connects.
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                handle(connection);
                ::close(connection);
            }
        }
    }

    void handle(int connection) {
        std::string head;
        char buffer[4096];
        // Headers may arrive in pieces, so reading goes on until the blank line. A client silent
        // for 5 seconds, or one that closes early, gets no answer and is not recorded.
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 5000) <= 0)
                return;
            ssize_t got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0)
                return;
            head.append(buffer, static_cast<size_t>(got));
        }
        HttpRequest request;
        auto line_end = head.find("\r\n");
        auto request_line = head.substr(0, line_end);
        auto first_space = request_line.find(' ');
        auto second_space = request_line.find(' ', first_space + 1);
        request.method = request_line.substr(0, first_space);
        // For "GET /latest.json HTTP/1.1" the spaces are at 3 and 16, so 12 characters from
        // position 4 are taken: "/latest.json".
        request.path = request_line.substr(first_space + 1, second_space - first_space - 1);
        for (size_t at = line_end + 2; at < head.size();) {
            auto end = head.find("\r\n", at);
            auto line = head.substr(at, end - at);
            at = end + 2;
            if (line.empty())
                break;
            auto colon = line.find(':');
            auto name = line.substr(0, colon);
            // Header names are case-insensitive in HTTP; one spelling lets tests look up "accept"
            // however the client wrote it.
            for (auto& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            auto value = line.substr(line.find_first_not_of(' ', colon + 1));
            request.headers[name] = value;
        }
        HttpAnswer answer{.status = 404, .body = "not found", .content_type = "text/plain"};
        {
            std::lock_guard lock(m_mutex);
            // Recorded before anything is sent, so a client that has its answer also finds its
            // request in requests().
            m_requests.push_back(request);
            if (auto found = m_answers.find(request.path); found != m_answers.end())
                answer = found->second;
        }
        if (answer.before)
            answer.before(request);
        std::string response =
            "HTTP/1.1 " + std::to_string(answer.status) + " Answer\r\nContent-Type: " + answer.content_type +
            "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n";
        for (const auto& header : answer.headers)
            response += header + "\r\n";
        response += "\r\n";
        response += request.method == "HEAD"
                        ? std::string()
                        : answer.body.substr(0, answer.cut_after.value_or(answer.body.size()));
        std::string_view pending = response;
        while (!pending.empty()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that has gone into an error return instead of a SIGPIPE that would end the test
            // program.
            ssize_t sent = ::send(connection, pending.data(), pending.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            pending.remove_prefix(static_cast<size_t>(sent));
        }
        ::shutdown(connection, SHUT_WR);
    }

    int m_socket = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop = false;
    // Guards m_answers and m_requests; mutable because requests() is const.
    mutable std::mutex m_mutex;
    std::map<std::string, HttpAnswer> m_answers;
    std::vector<HttpRequest> m_requests;
    std::thread m_thread;
};

} // namespace mirovela::testing
