// Peers of the private network, from the daemon's status, and the server address the last
// enrollment remembered.
#pragma once

#include "support/environment.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirovela::net {

struct Peer {
    std::string name;
    std::string address;
    bool operator==(const Peer&) const = default;
};

// Peers of a `tailscale status --json` output, in the order of their keys; unreadable output
// gives none.
std::vector<Peer> parse_peers(std::string_view status_output);

// Runs the status call and parses it; no programs, no socket or no answer give none.
std::vector<Peer> peers(const Environment& environment);

// The address of the first peer whose name matches `host` up to the first "." (ignoring case).
std::optional<std::string> peer_address(const std::vector<Peer>& peers, std::string_view host);

// The server URL from network.json, or the remembered server host on port 8000.
std::optional<std::string> saved_server(const Environment& environment);

} // namespace mirovela::net
