/*
 * Finds the network daemon's program and files, starts it, and works out what to call this
 * computer. spawn_daemon ties most of it together: it locates the program, prepares the data
 * folder, builds the arguments, launches the child and then probes the proxy port until it answers
 * or the rounds run out. Paths and ports come from the Environment on each call, so the functions
 * share no state of their own.
 */
#include "net/net.h"

#include "net/text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace mirovela::net {

std::optional<std::filesystem::path> binary(const Environment& environment, std::string_view name) {
    auto path = environment.resources_dir / name;
    struct stat metadata {};
    // Shows that the path exists, not that it can be executed; a program that will not run shows
    // up when it is spawned.
    if (::stat(path.c_str(), &metadata) != 0)
        return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> data_dir(const Environment& environment) {
    if (!environment.home)
        return std::nullopt;
    return *environment.home / "Library/Application Support/Mirovela/client-net";
}

std::optional<std::filesystem::path> socket(const Environment& environment) {
    auto folder = data_dir(environment);
    if (!folder)
        return std::nullopt;
    // Must stay the same path that daemon_arguments passes in --socket, or clients would look for
    // the daemon in the wrong place.
    return *folder / "socket";
}

bool proxy_alive(const Environment& environment, std::chrono::milliseconds limit) {
    // Non-blocking, so that connect returns at once and the poll below sets how long to wait. The
    // leading colons are needed because this namespace has a socket function of its own.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(environment.daemon_proxy_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        int ready;
        // A signal restarts the wait with the full limit, so interruptions can stretch it.
        do {
            ready = ::poll(&wait, 1, static_cast<int>(limit.count()));
        } while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof error;
        // A refused connection also makes the socket writable, so readiness alone proves nothing;
        // SO_ERROR tells whether the connect succeeded. A timeout leaves ready at 0.
        connected = ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
    return connected;
}

std::vector<std::string> daemon_arguments(const std::filesystem::path& data_dir, std::uint16_t proxy_port) {
    // Userspace networking needs no tunnel device. The proxy listens on the loopback address and
    // port that proxy_alive probes, so both must change together.
    return {
        "--tun=userspace-networking",
        "--no-logs-no-support",
        "--socket=" + (data_dir / "socket").string(),
        "--state=" + (data_dir / "state").string(),
        "--outbound-http-proxy-listen=127.0.0.1:" + std::to_string(proxy_port),
    };
}

std::optional<ChildProcess> spawn_daemon(const Environment& environment, const Pacing& pacing) {
    auto program = binary(environment, "tailscaled");
    if (!program)
        return std::nullopt;
    auto folder = data_dir(environment);
    if (!folder)
        return std::nullopt;
    std::error_code error;
    // A folder that already exists is not an error.
    std::filesystem::create_directories(*folder, error);
    if (error)
        return std::nullopt;

    SpawnOptions options{.program = *program,
                         .arguments = daemon_arguments(*folder, environment.daemon_proxy_port)};
    // The log is created here with the user's default mode; without it the output is discarded.
    auto log = *folder / "network.log";
    // Opened without O_TRUNC, so the lines of earlier runs stay in the log.
    int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (log_fd >= 0) {
        ::close(log_fd);
        options.output_file = log;
    }
    if (!socket(environment))
        return std::nullopt;

    auto child = ChildProcess::spawn(options);
    if (!child)
        return std::nullopt;
    // With the default pacing a port that refuses at once is tried for about 15 seconds (60 pauses
    // of 250 ms); if each probe uses its full 600 ms, it takes about 51 seconds.
    for (int round = 0; round < pacing.proxy_rounds; ++round) {
        if (proxy_alive(environment, pacing.proxy_probe_limit))
            break;
        std::this_thread::sleep_for(pacing.proxy_pause);
    }
    return std::move(child).value();
}

namespace {

// One value of a shell-style assignment: quotes removed, backslash escapes taken literally.
std::string unquoted(std::string_view value) {
    // Quotes may open and close anywhere: a'b c'd becomes ab cd. Inside single quotes a backslash
    // is an ordinary character; elsewhere it makes the next one literal, so \n gives n. A
    // backslash at the very end is kept.
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else if (c == '\\' && quote == '"' && i + 1 < value.size())
                out.push_back(value[++i]);
            else
                out.push_back(c);
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '\\' && i + 1 < value.size()) {
            out.push_back(value[++i]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string pretty_host_name(const std::filesystem::path& machine_info) {
    std::ifstream file(machine_info);
    std::string line;
    // The first matching line decides, even if its value is empty. A file that cannot be opened
    // ends the loop at once and gives an empty name.
    while (std::getline(file, line)) {
        std::string_view text = text::trim_whitespace(line);
        constexpr std::string_view key = "PRETTY_HOSTNAME=";
        if (text.starts_with(key))
            return unquoted(text.substr(key.size()));
    }
    return {};
}

} // namespace

std::string computer_name(const Environment& environment) {
    auto pretty = pretty_host_name(environment.machine_info);
    // A pretty name of blanks alone counts as none; otherwise it is returned as written, outer
    // blanks included.
    if (!text::trim_whitespace(pretty).empty())
        return pretty;
    return environment.host_name ? environment.host_name() : std::string();
}

} // namespace mirovela::net
