#include "net/relay.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mirovela::net {

struct Relay::State {
    std::mutex mutex;
    std::string target;
    std::uint16_t proxy_port = 41641;
};

namespace {

// Large enough that one system call moves a whole socket buffer's worth of bytes.
constexpr std::size_t copy_buffer_size = 256 * 1024;
// The pipe between two sockets when the kernel moves bytes itself (splice).
constexpr int pipe_capacity = 256 * 1024;
constexpr std::size_t proxy_header_limit = 8193;

// One socket, closed when the last direction that uses it lets go.
class Socket {
  public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

  private:
    int m_fd;
};

using SharedSocket = std::shared_ptr<Socket>;

bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

ssize_t receive(int fd, char* buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::recv(fd, buffer, size, 0);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Small writes (an HTTP request, a streamed chunk) go out at once instead of waiting for an
// acknowledgement of the previous one.
void send_without_delay(int fd) {
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// A pipe that lets the kernel move bytes from one socket to the other without copying them
// through user memory; both ends are closed when the direction finishes.
class Pipe {
  public:
    Pipe() {
        if (::pipe2(m_ends, O_CLOEXEC) != 0) {
            m_ends[0] = m_ends[1] = -1;
            return;
        }
        // A larger pipe means fewer splice calls per megabyte; the default is kept if refused.
        ::fcntl(m_ends[1], F_SETPIPE_SZ, pipe_capacity);
    }
    ~Pipe() {
        for (int end : m_ends)
            if (end >= 0)
                ::close(end);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool open() const { return m_ends[0] >= 0; }
    int read_end() const { return m_ends[0]; }
    int write_end() const { return m_ends[1]; }

  private:
    int m_ends[2];
};

enum class SpliceOutcome { finished, unsupported };

ssize_t splice_retrying(int from, int to, std::size_t size) {
    ssize_t moved;
    do {
        moved = ::splice(from, nullptr, to, nullptr, size, SPLICE_F_MOVE);
    } while (moved < 0 && errno == EINTR);
    return moved;
}

// Moves bytes source→pipe→destination until the source ends or either side fails. Answers
// `unsupported` only when the very first splice is refused, before any byte moved, so that the
// caller can copy the ordinary way instead.
SpliceOutcome splice_through(const Pipe& pipe, int source, int destination) {
    bool moved_any = false;
    while (true) {
        ssize_t got = splice_retrying(source, pipe.write_end(), copy_buffer_size);
        if (got < 0 && !moved_any && (errno == EINVAL || errno == ENOSYS))
            return SpliceOutcome::unsupported;
        if (got <= 0)
            return SpliceOutcome::finished;
        moved_any = true;
        auto pending = static_cast<std::size_t>(got);
        while (pending > 0) {
            ssize_t sent = splice_retrying(pipe.read_end(), destination, pending);
            if (sent <= 0)
                return SpliceOutcome::finished;
            pending -= static_cast<std::size_t>(sent);
        }
    }
}

void copy_through_buffer(int source, int destination) {
    std::vector<char> buffer(copy_buffer_size);
    while (true) {
        ssize_t got = receive(source, buffer.data(), buffer.size());
        if (got <= 0 || !send_all(destination, buffer.data(), static_cast<std::size_t>(got)))
            break;
    }
}

// Copies one direction until the source ends or fails, then half-closes the destination.
void pump(SharedSocket source, SharedSocket destination) {
    // Splicing into a socket whose peer has gone raises SIGPIPE (there is no MSG_NOSIGNAL for it);
    // blocked here, it stays with this thread and goes when the thread ends.
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
    bool copied = false;
    {
        Pipe pipe;
        if (pipe.open())
            copied = splice_through(pipe, source->fd(), destination->fd()) == SpliceOutcome::finished;
    }
    if (!copied) {
        try {
            copy_through_buffer(source->fd(), destination->fd());
        } catch (const std::bad_alloc&) {
            // No memory for the buffer: the direction ends as if the source had closed.
        }
    }
    ::shutdown(destination->fd(), SHUT_WR);
}

int connect_to_proxy(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int status;
    do {
        status = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (status < 0 && errno == EINTR);
    if (status != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads the proxy's answer byte by byte so that nothing after the header block is consumed.
// False on a read error.
bool read_proxy_header(int fd, std::string& header) {
    while (header.size() < proxy_header_limit && !header.ends_with("\r\n\r\n")) {
        char byte;
        ssize_t got = receive(fd, &byte, 1);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        header.push_back(byte);
    }
    return true;
}

void serve_connection(SharedSocket client, std::shared_ptr<Relay::State> state) {
    std::string target;
    std::uint16_t proxy_port;
    {
        std::lock_guard lock(state->mutex);
        target = state->target;
        proxy_port = state->proxy_port;
    }
    if (target.empty())
        return;
    int proxy_fd = connect_to_proxy(proxy_port);
    if (proxy_fd < 0)
        return;
    auto proxy = std::make_shared<Socket>(proxy_fd);
    send_without_delay(proxy->fd());
    send_without_delay(client->fd());
    std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
    if (!send_all(proxy->fd(), request.data(), request.size()))
        return;
    std::string header;
    if (!read_proxy_header(proxy->fd(), header))
        return;
    // Only an HTTP/1.1 success opens the tunnel; the prefix is ASCII, so no decoding is needed.
    if (header.size() <= 11 || !header.starts_with("HTTP/1.1 200"))
        return;
    try {
        std::thread(pump, proxy, client).detach();
    } catch (const std::system_error&) {
        return;
    }
    pump(client, proxy);
}

void accept_connections(int listener, std::shared_ptr<Relay::State> state) {
    while (true) {
        // Accepted sockets are close-on-exec from the start, so started programs never inherit them.
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINVAL || errno == EBADF || errno == ENOTSOCK)
                return; // the listener was shut down
            continue;
        }
        auto client = std::make_shared<Socket>(fd);
        try {
            std::thread(serve_connection, client, state).detach();
        } catch (const std::system_error&) {
            // No thread for it: the client sees its connection closed; accepting goes on.
        }
    }
}

int bind_listener(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

Relay::Relay() : m_state(std::make_shared<State>()) {}

Relay::~Relay() {
    if (m_listener >= 0) {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_accept_thread.joinable())
            m_accept_thread.join();
        ::close(m_listener);
    }
}

Result<std::string> Relay::bridge_to(const Environment& environment, std::string_view host,
                                     std::uint16_t port) {
    try {
        std::lock_guard lock(m_state->mutex);
        m_state->target = std::string(host) + ":" + std::to_string(port);
        m_state->proxy_port = environment.daemon_proxy_port;
    } catch (const std::system_error&) {
        return Error{"перенаправитель занят"};
    }
    {
        std::lock_guard lock(m_start_mutex);
        if (!m_started) {
            int listener = bind_listener(environment.relay_port);
            if (listener >= 0) {
                try {
                    m_accept_thread = std::thread(accept_connections, listener, m_state);
                    m_listener = listener;
                    m_started = true;
                } catch (const std::system_error&) {
                    ::close(listener);
                }
            }
        }
    }
    return "http://127.0.0.1:" + std::to_string(environment.relay_port);
}

} // namespace mirovela::net
