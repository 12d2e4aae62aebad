// Shared pieces of the private-network tests: temporary folders, free loopback ports, a resources
// folder holding the fake network programs, and enrollment codes signed by Node's crypto.
#pragma once

#include "net/enroll.h"
#include "support/environment.h"
#include "support/json.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mirovela::testing {

/** The moment the tests take as now: 2026-12-15T00:00:00Z. */
inline constexpr std::int64_t now = 1797292800;

class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// A loopback port that was free a moment ago.
std::uint16_t free_port();

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view contents);

// The test key pair's public half and the settings that go with it.
enroll::Settings test_settings();

struct SignRequest {
    std::string payload; // JSON text
    bool padded = false;
    std::string mode = "valid"; // "valid", "small-order-r" or "s-plus-l"
};
struct SignedParts {
    std::string payload_part;
    std::string signature_part;
    std::string code() const { return "mirovela://enroll/" + payload_part + "." + signature_part; }
};
// Signs every request in one run of Node.
std::vector<SignedParts> sign_with_node(const std::vector<SignRequest>& requests);
// One valid code for a payload object.
std::string signed_code(const Json& payload);
// A payload that passes every check, with `changes` laid over it (null members are removed).
Json good_payload(const Json& changes = Json::object());

// A HOME, a resources folder with the fake programs, and free ports for the proxy and relay.
struct FakeNetwork {
    TemporaryFolder folder;
    Environment environment;

    FakeNetwork();
    // Stops every fake daemon started from this resources folder.
    ~FakeNetwork();
    void stop_daemons() const;
    int daemons_started() const;
    std::filesystem::path resources() const { return environment.resources_dir; }
    std::filesystem::path data_dir() const;
    // Every argument list the fake client received, in order.
    std::vector<std::vector<std::string>> client_calls() const;
    void set_status(const std::string& json) const;
    void set_up_answer(int exit_code, const std::string& standard_output,
                       const std::string& standard_error) const;
    void set_routes(const Json& routes) const;
};

// A peer inside the "private network": a loopback TCP server on a free port.
class LoopbackServer {
  public:
    enum class Mode {
        Echo,          // sends back what it receives, closes after the client's end
        GreetThenEcho, // sends the greeting at once, then echoes
        Stream,        // sends the greeting every 10 ms until the client goes away
    };
    explicit LoopbackServer(Mode mode, std::string greeting = {});
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    std::uint16_t port() const { return m_port; }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

    struct State;

  private:
    std::shared_ptr<State> m_state;
    std::uint16_t m_port = 0;
    int m_listener = -1;
    std::thread m_accept_thread;
};

// A connected loopback client socket (close-on-exec, 10 s receive limit), or -1.
int connect_loopback(std::uint16_t port);
bool send_text(int fd, std::string_view text);
// Reads until the peer closes or `limit` bytes have come.
std::string receive_until_closed(int fd, std::size_t limit = SIZE_MAX);
std::string receive_exactly(int fd, std::size_t count);

// Waits until the condition holds, up to the limit.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
int open_descriptor_count();
int thread_count();

} // namespace mirovela::testing
