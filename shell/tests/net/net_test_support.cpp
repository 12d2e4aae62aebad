/*
 * Gives the network tests their surroundings: temporary folders, free ports, codes signed through
 * Node, fake client and daemon programs, and a small TCP server on the loopback address.
 * FakeNetwork talks to its programs through files in its resources folder: tests write the answers
 * there and the programs leave their calls and process ids. LoopbackServer runs one accepting
 * thread and a detached thread per connection, tied together by a shared State that its destructor
 * uses to wait for them. The socket helpers report failure by return value, so the caller has to
 * check it.
 */
#include "net_test_support.h"

#include "support/process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mirovela::testing {

namespace fs = std::filesystem;

// mkdtemp replaces the X characters in place, so pattern holds the real path afterwards. On
// failure the constructor throws, the destructor does not run and nothing is removed.
TemporaryFolder::TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "mirovela-net-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

// Uses the error_code form because an exception leaving a destructor would end the program.
TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::uint16_t free_port() {
    // Below the kernel's ephemeral range, so that no outgoing connection of a test running beside
    // this one takes the port between this check and its use.
    static thread_local std::mt19937 generator(std::random_device{}());
    // Linux starts its ephemeral ports at 32768 by default, so 32000 stays below them.
    std::uniform_int_distribution<int> ports(20000, 32000);
    while (true) {
        auto port = static_cast<std::uint16_t>(ports(generator));
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A successful bind shows that the port is free at this moment. The socket is closed again
        // at once, so nothing reserves the port until its user binds it.
        bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free)
            return port;
    }
}

// A missing file reads as an empty string. daemons_started and client_calls rely on this to answer
// "none" before a fake program has written anything.
std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// Creates the folders on the way and replaces old contents. The stream is a temporary, closed at
// the end of the statement, so a program started next sees the whole file.
void write_file(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// The first value has to match the seed that sign_with_node uses; change one without the other and
// the signed codes are refused.
enroll::Settings test_settings() {
    return {"Rgtya937sYx35iX3Ivb2j48to4EUePR9cvrn78QWznQ=", "gateway.mirovela.test", "tskey-auth-"};
}

// Signs the whole batch in one process and returns the parts in the order the script answers,
// which callers match to their requests by position.
std::vector<SignedParts> sign_with_node(const std::vector<SignRequest>& requests) {
    Json items = Json::array();
    for (const auto& request : requests)
        items.push_back({{"payload", request.payload}, {"padded", request.padded}, {"mode", request.mode}});
    auto output =
        run_process({.program = NODE_PROGRAM,
                     .arguments = {SIGN_SCRIPT},
                     .standard_input = Json{{"seed_file", TEST_KEY_SEED}, {"items", items}}.dump()});
    // Two failures meet here: without an output the process did not run and its error says why;
    // with one, the script's own error text does.
    if (!output || !output->succeeded())
        throw std::runtime_error("node could not sign: " +
                                 (output ? output->standard_error : output.error().message));
    std::vector<SignedParts> parts;
    for (const auto& answer : Json::parse(output->standard_output))
        parts.push_back({answer["payload_part"], answer["signature_part"]});
    return parts;
}

// Builds a payload from valid defaults. A null in changes removes the key instead of storing null:
// {"hostname": null, "device": "phone"} gives a payload without a hostname and with the device
// "phone".
Json good_payload(const Json& changes) {
    Json payload = {{"v", 1},
                    {"login_server", "https://gateway.mirovela.test"},
                    {"authkey", "tskey-auth-k1"},
                    {"client", "desktop"},
                    {"device", "laptop"},
                    {"hostname", "ivan-laptop"}};
    for (const auto& [key, value] : changes.items()) {
        if (value.is_null())
            payload.erase(key);
        else
            payload[key] = value;
    }
    return payload;
}

// Starts a Node process for each call; for several codes sign_with_node does it in one.
std::string signed_code(const Json& payload) {
    return sign_with_node({{payload.dump()}}).front().code();
}

// The programs are symlinks, so a test can delete one to play a missing program without touching
// the shared file. machine-info is only named, not created, which leaves "test-host" as the
// computer name.
FakeNetwork::FakeNetwork() {
    environment.home = folder.path() / "home";
    fs::create_directories(*environment.home);
    environment.resources_dir = folder.path() / "resources";
    fs::create_directories(environment.resources_dir);
    fs::create_symlink(FAKE_TAILSCALE, environment.resources_dir / "tailscale");
    fs::create_symlink(FAKE_TAILSCALED, environment.resources_dir / "tailscaled");
    environment.daemon_proxy_port = free_port();
    environment.relay_port = free_port();
    environment.machine_info = folder.path() / "machine-info";
    environment.host_name = [] { return std::string("test-host"); };
}

// Runs before the members are destroyed, while the folder with the pid list still exists.
FakeNetwork::~FakeNetwork() {
    stop_daemons();
}

void FakeNetwork::stop_daemons() const {
    std::istringstream pids(read_file(resources() / "tailscaled-pids"));
    pid_t pid;
    // Waiting after the signal makes sure that the daemon has ended, so its port is free again.
    // For a process that is not our child waitpid returns at once.
    while (pids >> pid) {
        if (::kill(pid, SIGTERM) == 0)
            ::waitpid(pid, nullptr, 0); // our child when the code under test started it
    }
    std::error_code ignored;
    // Forgets the pids, so a later call cannot signal an unrelated process that got the same
    // number, and daemons_started counts from zero.
    fs::remove(resources() / "tailscaled-pids", ignored);
}

// Counts starts since the last stop_daemons, not running processes: a daemon that has been killed
// still counts.
int FakeNetwork::daemons_started() const {
    std::istringstream pids(read_file(resources() / "tailscaled-pids"));
    int count = 0;
    pid_t pid;
    while (pids >> pid)
        ++count;
    return count;
}

fs::path FakeNetwork::data_dir() const {
    return *environment.home / "Library/Application Support/Mirovela/client-net";
}

// One JSON array of arguments per line, in the order of the calls. The record grows until a test
// deletes it.
std::vector<std::vector<std::string>> FakeNetwork::client_calls() const {
    std::vector<std::vector<std::string>> calls;
    std::istringstream lines(read_file(resources() / "tailscale-calls.jsonl"));
    std::string line;
    while (std::getline(lines, line))
        calls.push_back(Json::parse(line).get<std::vector<std::string>>());
    return calls;
}

void FakeNetwork::set_status(const std::string& json) const {
    write_file(resources() / "tailscale-status.json", json);
}

void FakeNetwork::set_up_answer(int exit_code, const std::string& standard_output,
                                const std::string& standard_error) const {
    write_file(resources() / "tailscale-up.json",
               Json{{"exit", exit_code}, {"stdout", standard_output}, {"stderr", standard_error}}.dump());
}

void FakeNetwork::set_routes(const Json& routes) const {
    write_file(resources() / "tailscaled-routes.json", routes.dump());
}

// Held by shared_ptr in the server and in each connection thread, so a thread that ends late still
// has valid memory.
struct LoopbackServer::State {
    Mode mode;
    std::string greeting;
    std::atomic<bool> stopping = false;
    std::atomic<int> active = 0;
};

namespace {

// Serves one connection and owns its descriptor. Stream repeats the greeting every 10 ms until the
// server stops or sending fails; the other modes echo until the peer closes, without looking at
// stopping. The count goes down last, after the descriptor is closed, because the destructor waits
// for it.
void serve_peer(int fd, std::shared_ptr<LoopbackServer::State> state) {
    using Mode = LoopbackServer::Mode;
    if (state->mode == Mode::GreetThenEcho)
        send_text(fd, state->greeting);
    if (state->mode == Mode::Stream) {
        while (!state->stopping && send_text(fd, state->greeting))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
        char buffer[65536];
        ssize_t got;
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            if (!send_text(fd, std::string_view(buffer, static_cast<std::size_t>(got))))
                break;
    }
    ::close(fd);
    --state->active;
}

} // namespace

LoopbackServer::LoopbackServer(Mode mode, std::string greeting) : m_state(std::make_shared<State>()) {
    m_state->mode = mode;
    m_state->greeting = std::move(greeting);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 512);
    // The address was bound with port 0, so the kernel chose the port and getsockname tells which.
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Captures copies of the descriptor and the state instead of this, so the thread does not
    // depend on the server object.
    m_accept_thread = std::thread([listener = m_listener, state = m_state] {
        while (true) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // An interrupted call or a connection dropped before it was accepted is no reason
                // to stop; other errors, such as the one after shutdown, end the thread.
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            // Counted before the thread starts. Otherwise the destructor could see 0 while an
            // accepted connection was still about to be served.
            ++state->active;
            std::thread(serve_peer, fd, state).detach();
        }
    });
}

// The order matters: shutdown wakes the blocked accept, join waits for that thread, and only then
// is the descriptor closed, so its number cannot be reused under a running accept. Close client
// sockets first, or the wait for echoing connections lasts until its time limit.
LoopbackServer::~LoopbackServer() {
    m_state->stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_accept_thread.join();
    ::close(m_listener);
    eventually([this] { return m_state->active == 0; });
}

int connect_loopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // A silent peer makes recv fail after 10 seconds, so a test fails instead of hanging.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// send may take only part of the text, so the rest is sent in a loop. MSG_NOSIGNAL turns a closed
// peer into a false result instead of a SIGPIPE that would kill the test program.
bool send_text(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string receive_until_closed(int fd, std::size_t limit) {
    std::string received;
    char buffer[65536];
    while (received.size() < limit) {
        // Never asks for more than is still wanted: with a limit of 70000 and 65536 bytes
        // received, the next call asks for 4464 and leaves the rest in the socket.
        ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, limit - received.size()), 0);
        if (got <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

// The result is shorter than count if the peer closes or the receive fails first, so callers
// compare the size or the text.
std::string receive_exactly(int fd, std::size_t count) {
    return receive_until_closed(fd, count);
}

// Tests the condition before the clock, so it is checked at least once even with a limit of zero.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Includes the descriptor opened to read the folder itself, so compare two counts rather than rely
// on one number.
int open_descriptor_count() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Counts the calling thread too, and detached threads for as long as they run.
int thread_count() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

} // namespace mirovela::testing
