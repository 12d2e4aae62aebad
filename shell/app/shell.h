// The application handle: the shell's facilities and state, held for the whole run and reached
// from every command and thread.
#pragma once

#include "app/update_settings.h"
#include "attachments/attachments.h"
#include "net/network_link.h"
#include "support/environment.h"
#include "support/json.h"
#include "updates/updater.h"

#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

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
    attachments::Downloads attachment_downloads;
    // Passed to the newly installed executable after an update: not "--background" (the user is
    // there, having asked for the update) and not the URLs of the first launch.
    std::vector<std::string> restart_arguments;

    asio::thread_pool runtime{2};
    // Joins, opened files and links, the start-up clean-up.
    asio::thread_pool blocking_pool{4};
    // Attachment downloads and their openers, apart: downloads that stall (until curl's limits end
    // them) never hold a thread that a join or an opened file needs.
    asio::thread_pool download_pool{4};
    // Opened files and links are handled one after another, so their notices keep the URLs' order.
    asio::strand<asio::thread_pool::executor_type> opened_urls = asio::make_strand(blocking_pool);

    // The pending update and the checks, installation and restart around it. Declared after the
    // pools: it goes first, stopping its retry and restart threads.
    updates::Updater updater{
        build_update_settings(), environment,
        updates::UpdaterHooks{
            .emit_status =
                [this](const updates::UpdateInfo& info) { emit("app-update-status", info.to_json()); },
            .spawn = [this](std::function<void()> task) { spawn(std::move(task)); },
            .restart = [this] { return updates::restart_into(environment.executable, restart_arguments); },
        }};

    // Work still queued or running on the pools finishes before anything it uses goes away.
    ~Shell() {
        runtime.join();
        blocking_pool.join();
        download_pool.join();
    }

    void spawn(std::function<void()> task) { asio::post(runtime, std::move(task)); }
    void spawn_blocking(std::function<void()> task) { asio::post(blocking_pool, std::move(task)); }
    void spawn_download(std::function<void()> task) { asio::post(download_pool, std::move(task)); }
    void emit(std::string_view event, const Json& payload) const {
        if (facilities.emit)
            facilities.emit(event, payload);
    }
    void notify(const std::string& title, const std::string& body) const {
        if (facilities.notify)
            facilities.notify(title, body);
    }
};

} // namespace mirovela
