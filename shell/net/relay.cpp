#include "net/relay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mirovela::net {

struct Relay::State {
    std::mutex mutex;
    std::string target;
    std::uint16_t proxy_port = 41641;
    std::chrono::milliseconds connect_limit = Relay::default_connect_limit;
    Relay::TunnelLimits tunnel_limits;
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

enum class SpliceOutcome { finished, failed, unsupported };

ssize_t splice_retrying(int from, int to, std::size_t size) {
    ssize_t moved;
    do {
        moved = ::splice(from, nullptr, to, nullptr, size, SPLICE_F_MOVE);
    } while (moved < 0 && errno == EINTR);
    return moved;
}

bool timed_out(ssize_t result) {
    return result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// One relayed connection's two sockets and how long it may stay quiet: `idle` while the client is
// there, `after_client` once the client has sent its end (a client that has gone away). Every
// byte moved either way restarts the clock.
class Tunnel {
  public:
    Tunnel(SharedSocket client, SharedSocket proxy, Relay::TunnelLimits limits)
        : m_client(std::move(client)), m_proxy(std::move(proxy)), m_limits(limits) {
        moved();
    }
    const SharedSocket& client() const { return m_client; }
    const SharedSocket& proxy() const { return m_proxy; }

    void moved() { m_last_moved = now(); }
    void client_finished() {
        m_client_finished = true;
        moved();
    }
    bool expired() const {
        auto limit = m_client_finished ? m_limits.after_client : m_limits.idle;
        return now() - m_last_moved.load() >= limit.count();
    }
    // Both sides end, which also wakes the other direction's thread.
    void end() const {
        ::shutdown(m_client->fd(), SHUT_RDWR);
        ::shutdown(m_proxy->fd(), SHUT_RDWR);
    }

  private:
    static std::int64_t now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    SharedSocket m_client, m_proxy;
    Relay::TunnelLimits m_limits;
    std::atomic<std::int64_t> m_last_moved = 0;
    std::atomic<bool> m_client_finished = false;
};

// Moves bytes source→pipe→destination until the source ends, either side fails or the tunnel has
// been quiet too long. Answers `unsupported` only when the very first splice is refused, before
// any byte moved, so that the caller can copy the ordinary way instead. The sockets' time limits
// wake the waits now and then to look at the clock.
SpliceOutcome splice_through(const Pipe& pipe, int source, int destination, Tunnel& tunnel) {
    bool moved_any = false;
    while (true) {
        ssize_t got = splice_retrying(source, pipe.write_end(), copy_buffer_size);
        if (timed_out(got)) {
            if (tunnel.expired())
                return SpliceOutcome::failed;
            continue;
        }
        if (got < 0 && !moved_any && (errno == EINVAL || errno == ENOSYS))
            return SpliceOutcome::unsupported;
        if (got == 0)
            return SpliceOutcome::finished;
        if (got < 0)
            return SpliceOutcome::failed;
        moved_any = true;
        tunnel.moved();
        auto pending = static_cast<std::size_t>(got);
        while (pending > 0) {
            ssize_t sent = splice_retrying(pipe.read_end(), destination, pending);
            if (timed_out(sent)) {
                if (tunnel.expired())
                    return SpliceOutcome::failed;
                continue;
            }
            if (sent <= 0)
                return SpliceOutcome::failed;
            pending -= static_cast<std::size_t>(sent);
            tunnel.moved();
        }
    }
}

// True when the source came to its end, false when a read or a write failed or the tunnel has
// been quiet too long.
bool copy_through_buffer(int source, int destination, Tunnel& tunnel) {
    std::vector<char> buffer(copy_buffer_size);
    while (true) {
        ssize_t got = receive(source, buffer.data(), buffer.size());
        if (timed_out(got)) {
            if (tunnel.expired())
                return false;
            continue;
        }
        if (got == 0)
            return true;
        if (got < 0)
            return false;
        tunnel.moved();
        std::size_t sent_so_far = 0;
        while (sent_so_far < static_cast<std::size_t>(got)) {
            ssize_t sent = ::send(destination, buffer.data() + sent_so_far,
                                  static_cast<std::size_t>(got) - sent_so_far, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (timed_out(sent)) {
                if (tunnel.expired())
                    return false;
                continue;
            }
            if (sent <= 0)
                return false;
            sent_so_far += static_cast<std::size_t>(sent);
            tunnel.moved();
        }
    }
}

// Copies one direction until the source ends or fails, then half-closes the destination.
void pump(std::shared_ptr<Tunnel> tunnel, bool from_client) {
    // Splicing into a socket whose peer has gone raises SIGPIPE (there is no MSG_NOSIGNAL for it);
    // blocked here, it stays with this thread and goes when the thread ends.
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
    int source = from_client ? tunnel->client()->fd() : tunnel->proxy()->fd();
    int destination = from_client ? tunnel->proxy()->fd() : tunnel->client()->fd();
    auto outcome = SpliceOutcome::unsupported;
    {
        Pipe pipe;
        if (pipe.open())
            outcome = splice_through(pipe, source, destination, *tunnel);
    }
    if (outcome == SpliceOutcome::unsupported) {
        try {
            outcome = copy_through_buffer(source, destination, *tunnel) ? SpliceOutcome::finished
                                                                        : SpliceOutcome::failed;
        } catch (const std::bad_alloc&) {
            outcome = SpliceOutcome::failed; // no memory for the buffer
        }
    }
    if (outcome == SpliceOutcome::finished) {
        // The source said all it had to say: the other direction may still carry the answer, for
        // as long as it keeps coming.
        if (from_client)
            tunnel->client_finished();
        ::shutdown(destination, SHUT_WR);
        return;
    }
    // One side went away (reset, or no longer taking bytes), or the tunnel stayed quiet too long:
    // both sides end, which also wakes the other direction's thread instead of leaving it waiting
    // for ever.
    tunnel->end();
}

void set_time_limits(int fd, std::chrono::milliseconds limit) {
    timeval time{.tv_sec = static_cast<time_t>(limit.count() / 1000),
                 .tv_usec = static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &time, sizeof time);
}

int connect_to_proxy(std::uint16_t port, std::chrono::milliseconds limit) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // On Linux the send time limit bounds connect() too.
    set_time_limits(fd, limit);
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

// Whether a client that ended its sending side has left without asking anything. One that
// half-closed after its request still waits for the answer.
bool left_without_a_word(int client) {
    char byte;
    ssize_t got;
    do {
        got = ::recv(client, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Reads the proxy's answer byte by byte so that nothing after the header block is consumed.
// False on a read error, when the answer takes longer than `limit` in all, or when the client
// goes away meanwhile.
bool read_proxy_header(int fd, int client, std::chrono::milliseconds limit, std::string& header) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool watch_client = true;
    while (header.size() < proxy_header_limit && !header.ends_with("\r\n\r\n")) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watched[2] = {{fd, POLLIN, 0}, {watch_client ? client : -1, POLLRDHUP, 0}};
        int ready = ::poll(watched, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (watched[1].revents & (POLLHUP | POLLERR)) != 0)
            return false;
        if ((watched[1].revents & POLLRDHUP) != 0) {
            if (left_without_a_word(client))
                return false;
            watch_client = false; // a request is waiting: the answer is still wanted
        }
        if (watched[0].revents == 0)
            continue;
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
    std::chrono::milliseconds limit;
    Relay::TunnelLimits tunnel_limits;
    {
        std::lock_guard lock(state->mutex);
        target = state->target;
        proxy_port = state->proxy_port;
        limit = state->connect_limit;
        tunnel_limits = state->tunnel_limits;
    }
    if (target.empty())
        return;
    int proxy_fd = connect_to_proxy(proxy_port, limit);
    if (proxy_fd < 0)
        return;
    auto proxy = std::make_shared<Socket>(proxy_fd);
    send_without_delay(proxy->fd());
    send_without_delay(client->fd());
    std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
    if (!send_all(proxy->fd(), request.data(), request.size()))
        return;
    std::string header;
    if (!read_proxy_header(proxy->fd(), client->fd(), limit, header))
        return;
    // Only an HTTP/1.1 success opens the tunnel; the prefix is ASCII, so no decoding is needed.
    if (header.size() <= 11 || !header.starts_with("HTTP/1.1 200"))
        return;
    // The exchange is over. From here the sockets' time limits only wake the pumps to look at the
    // tunnel's clock; a tunnel ends once it has been quiet longer than its limits allow.
    auto tunnel = std::make_shared<Tunnel>(client, proxy, tunnel_limits);
    auto wake_every = std::clamp(std::min(tunnel_limits.idle, tunnel_limits.after_client) / 4,
                                 std::chrono::milliseconds(10), std::chrono::milliseconds(5000));
    set_time_limits(proxy->fd(), wake_every);
    set_time_limits(client->fd(), wake_every);
    try {
        std::thread(pump, tunnel, false).detach();
    } catch (const std::system_error&) {
        return;
    }
    pump(tunnel, true);
}

void accept_connections(int listener, std::shared_ptr<Relay::State> state) {
    auto pause = std::chrono::milliseconds::zero();
    while (true) {
        // Accepted sockets are close-on-exec from the start, so started programs never inherit them.
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINVAL || errno == EBADF || errno == ENOTSOCK)
                return; // the listener was shut down
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors or memory: the waiting connection stays queued, so trying
                // again at once would only spin. Wait a little longer each time, up to a second.
                pause = std::clamp(pause * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
                std::this_thread::sleep_for(pause);
            }
            continue;
        }
        pause = std::chrono::milliseconds::zero();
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

bool usable_relay_host(std::string_view host) {
    // An IPv6 literal goes in brackets, so its colons cannot be taken for the port's.
    if (host.find_first_of("[]") != std::string_view::npos) {
        if (!host.starts_with('[') || !host.ends_with(']') || host.size() < 3)
            return false;
        std::string literal(host.substr(1, host.size() - 2));
        in6_addr address{};
        return literal.find('\0') == std::string::npos &&
               ::inet_pton(AF_INET6, literal.c_str(), &address) == 1;
    }
    for (char c : host) {
        auto byte = static_cast<unsigned char>(c);
        // A control character or a blank would end the CONNECT line and start a line of its own;
        // a colon would change the port.
        if (byte <= 0x20 || byte == 0x7F || c == ':')
            return false;
    }
    return true;
}

Result<std::string> Relay::bridge_to(const Environment& environment, std::string_view host,
                                     std::uint16_t port) {
    if (!usable_relay_host(host))
        return Error{std::string(bad_host_message)};
    try {
        std::lock_guard lock(m_state->mutex);
        m_state->target = std::string(host) + ":" + std::to_string(port);
        m_state->proxy_port = environment.daemon_proxy_port;
        m_state->connect_limit = m_connect_limit;
        m_state->tunnel_limits = m_tunnel_limits;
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
