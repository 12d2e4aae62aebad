// The private-network daemon: where its programs and files are, whether it answers, starting it.
#pragma once

#include "support/environment.h"
#include "support/process.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirovela::net {

// How long the shell waits for the daemon and for a join to register; tests shorten the pauses.
struct Pacing {
    int proxy_rounds = 60;
    std::chrono::milliseconds proxy_pause{250};
    std::chrono::milliseconds proxy_probe_limit{600};
    int status_rounds = 30;
    std::chrono::milliseconds status_pause{1000};
};

// Tells the page how a join is going.
using Progress = std::function<void(const std::string& text)>;

// The program in the resources folder, or none when its metadata cannot be read.
std::optional<std::filesystem::path> binary(const Environment& environment, std::string_view name);
// HOME/Library/Application Support/Mirovela/client-net, or none without HOME.
std::optional<std::filesystem::path> data_dir(const Environment& environment);
// The daemon's control socket inside the data folder.
std::optional<std::filesystem::path> socket(const Environment& environment);

// The daemon's outbound proxy accepts a TCP connection on loopback within the limit.
bool proxy_alive(const Environment& environment,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(600));

// Starts the daemon (output appended to network.log) and waits for its proxy. None when it could
// not be started; the handle is returned even when the proxy never came up.
std::optional<ChildProcess> spawn_daemon(const Environment& environment, const Pacing& pacing = {});

// The daemon's arguments, in the order it takes them.
std::vector<std::string> daemon_arguments(const std::filesystem::path& data_dir, std::uint16_t proxy_port);

// The computer's name as people gave it: the pretty host name, else the host name.
std::string computer_name(const Environment& environment);

} // namespace mirovela::net
