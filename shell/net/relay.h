// The local relay: a TCP listener on loopback that carries every connection, through the daemon's
// outbound HTTP proxy, to one target inside the private network. It copies bytes both ways and
// never looks at them.
#pragma once

#include "support/environment.h"
#include "support/result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace mirovela::net {

// A host that can go into the CONNECT request as it is: a name or IPv4 address without control
// characters, blanks or colons, or an IPv6 address in brackets.
bool usable_relay_host(std::string_view host);

class Relay {
  public:
    static constexpr std::string_view bad_host_message = "перенаправитель не принимает такое имя узла";
    // The proxy must accept the connection and answer the CONNECT request within this time.
    static constexpr std::chrono::milliseconds default_connect_limit = std::chrono::seconds(30);
    // How long an open tunnel may carry no byte either way before both its sides are closed: while
    // the client is there, and once the client has sent its end (left, or waits for the rest of an
    // answer that has stopped coming).
    struct TunnelLimits {
        std::chrono::milliseconds idle = std::chrono::minutes(5);
        std::chrono::milliseconds after_client = std::chrono::seconds(30);
    };

    Relay();
    // Stops accepting; connections already relayed run to their end on their own threads.
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Points new connections at host:port and starts the listener the first time it can be bound.
    // Answers the relay's URL even when the port is taken (the next call tries again).
    Result<std::string> bridge_to(const Environment& environment, std::string_view host, std::uint16_t port);

    bool started() const { return m_started.load(); }
    // For tests: a shorter limit for the proxy's answer, taken by the next bridge_to.
    void set_connect_limit(std::chrono::milliseconds limit) { m_connect_limit = limit; }
    // For tests: shorter tunnel limits, taken by the next bridge_to.
    void set_tunnel_limits(TunnelLimits limits) { m_tunnel_limits = limits; }

    struct State;

  private:
    std::shared_ptr<State> m_state;
    std::mutex m_start_mutex;
    std::atomic<bool> m_started = false;
    int m_listener = -1;
    std::chrono::milliseconds m_connect_limit = default_connect_limit;
    TunnelLimits m_tunnel_limits;
    std::thread m_accept_thread;
};

} // namespace mirovela::net
