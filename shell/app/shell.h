// The application handle: the shell's facilities and state, held for the whole run and reached
// from every command and thread.
#pragma once

#include "net/network_link.h"
#include "support/environment.h"
#include "support/json.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace mirovela {

struct Timings {
    std::chrono::milliseconds update_interval = std::chrono::hours(6);
    std::chrono::milliseconds poll_interval = std::chrono::seconds(60);
};

// What the shell asks of the window system, from any thread.
struct Facilities {
    std::function<void(std::string_view event, const Json& payload)> emit;
    std::function<void(const std::string& title, const std::string& body)> notify;
};

struct Shell {
    Environment environment;
    Timings timings;
    Facilities facilities;
    std::atomic<bool> window_exists = false;
    net::NetworkLink network;

    asio::thread_pool runtime{2};
    asio::thread_pool blocking_pool{4};

    void spawn(std::function<void()> task) { asio::post(runtime, std::move(task)); }
    void spawn_blocking(std::function<void()> task) { asio::post(blocking_pool, std::move(task)); }
    void emit(std::string_view event, const Json& payload) const {
        if (facilities.emit)
            facilities.emit(event, payload);
    }
};

} // namespace mirovela
