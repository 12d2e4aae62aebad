#include "net_test_support.h"

#include "support/process.h"

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mirovela::testing {

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "mirovela-net-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::uint16_t free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void write_file(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

enroll::Settings test_settings() {
    return {"Rgtya937sYx35iX3Ivb2j48to4EUePR9cvrn78QWznQ=", "gateway.mirovela.test", "tskey-auth-"};
}

std::vector<SignedParts> sign_with_node(const std::vector<SignRequest>& requests) {
    Json items = Json::array();
    for (const auto& request : requests)
        items.push_back({{"payload", request.payload}, {"padded", request.padded}, {"mode", request.mode}});
    auto output =
        run_process({.program = NODE_PROGRAM,
                     .arguments = {SIGN_SCRIPT},
                     .standard_input = Json{{"seed_file", TEST_KEY_SEED}, {"items", items}}.dump()});
    if (!output || !output->succeeded())
        throw std::runtime_error("node could not sign: " +
                                 (output ? output->standard_error : output.error().message));
    std::vector<SignedParts> parts;
    for (const auto& answer : Json::parse(output->standard_output))
        parts.push_back({answer["payload_part"], answer["signature_part"]});
    return parts;
}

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

std::string signed_code(const Json& payload) {
    return sign_with_node({{payload.dump()}}).front().code();
}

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

FakeNetwork::~FakeNetwork() {
    stop_daemons();
}

void FakeNetwork::stop_daemons() const {
    std::istringstream pids(read_file(resources() / "tailscaled-pids"));
    pid_t pid;
    while (pids >> pid) {
        if (::kill(pid, SIGTERM) == 0)
            ::waitpid(pid, nullptr, 0); // our child when the code under test started it
    }
    std::error_code ignored;
    fs::remove(resources() / "tailscaled-pids", ignored);
}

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

} // namespace mirovela::testing
