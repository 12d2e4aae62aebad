// The shell's updater: asks the update endpoints for a newer signed build, remembers it in
// `PendingUpdate`, tells the page ("app-update-status"), and installs it and restarts only when
// the user asks.
#pragma once

#include "support/environment.h"
#include "support/json.h"
#include "support/result.h"
#include "updates/transfer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace mirovela::updates {

namespace messages {
inline constexpr std::string_view installing = "Установка обновления уже идёт";
inline constexpr std::string_view unavailable = "Обновления недоступны";
inline constexpr std::string_view check_failed = "Проверка не удалась";
inline constexpr std::string_view state_unavailable = "Состояние обновления недоступно";
inline constexpr std::string_view version_changed =
    "Доступная версия изменилась. Проверьте обновления ещё раз.";
inline constexpr std::string_view install_failed = "Не удалось поставить обновление";
// A copy installed by the system's package manager (or one this user may not replace).
inline constexpr std::string_view system_packages =
    "Обновления этой копии приходят вместе с пакетами системы.";
} // namespace messages

struct UpdaterSettings {
    // Tried in order; "{{target}}" and "{{current_version}}" are replaced.
    std::vector<std::string> endpoints;
    // The base64 text of the minisign public key file.
    std::string public_key;
    std::string current_version;
    // The platform target of this build, e.g. "linux-x86_64".
    std::string target;
    TransferLimits manifest_limits{.connect = std::chrono::seconds(10),
                                   .total = std::chrono::seconds(30),
                                   .stall = std::chrono::seconds(30),
                                   .max_bytes = 1 << 20};
    TransferLimits package_limits{.connect = std::chrono::seconds(10), .stall = std::chrono::seconds(60)};
    // Waits before the second and the third background attempt.
    std::vector<std::chrono::milliseconds> retry_delays = {std::chrono::seconds(15),
                                                           std::chrono::seconds(60)};
    std::chrono::milliseconds restart_delay = std::chrono::seconds(2);
};

struct Update {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature;
};

struct UpdateInfo {
    std::string current_version;
    std::optional<std::string> available_version;
    // Only when the restart after an installation failed: "Не удалось поставить обновление: …".
    std::optional<std::string> error = std::nullopt;
    // The installation is the system's: updates come with its packages and none is installed
    // here. Sent as "systemManaged": true, only then.
    bool system_managed = false;

    Json to_json() const;
};

struct PendingUpdate {
    // Set by an installation and cleared only when it fails: after a success the process restarts.
    std::atomic<bool> installing = false;
    std::mutex mutex;
    std::optional<Update> update; // guarded by mutex
};

// What the updater reaches outside itself.
struct UpdaterHooks {
    std::function<void(const UpdateInfo&)> emit_status;
    std::function<void(std::function<void()>)> spawn; // onto the asynchronous runtime
    // Starts the newly installed application in place of this process; answers only when that
    // fails.
    std::function<Result<void>()> restart;
};

class Updater {
  public:
    Updater(UpdaterSettings settings, const Environment& environment, UpdaterHooks hooks)
        : m_settings(std::move(settings)), m_environment(environment), m_hooks(std::move(hooks)) {}
    // Wakes and joins the retry and restart threads; what they would have started does not run.
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // One check of the endpoints; emits "app-update-status" on success.
    Result<UpdateInfo> fetch_update();
    // A background check: after a failure other than an installation under way, tried again
    // after each of the retry delays.
    void check_update(std::size_t attempt);
    UpdateInfo update_info();
    // Downloads, verifies and installs the pending update if it is `version`, then restarts.
    // Refused for an installation the shell may not replace.
    Result<std::string> install_update(std::string_view version);

    PendingUpdate& pending() { return m_pending; }
    const UpdaterSettings& settings() const { return m_settings; }
    // Only before the first check.
    UpdaterSettings& settings() { return m_settings; }

  private:
    // Whether the installed executable may be replaced here (see updates/installation.h). The
    // package manager is asked once per run.
    bool replaceable();
    Result<std::optional<Update>> ask_endpoints();
    Result<void> download_and_install(const Update& update);
    // Runs `task` on a plain thread after `delay`, unless the updater goes away first.
    void after(std::chrono::milliseconds delay, std::function<void()> task);

    UpdaterSettings m_settings;
    const Environment& m_environment;
    UpdaterHooks m_hooks;
    PendingUpdate m_pending;
    std::once_flag m_package_asked;
    bool m_held_by_package = false; // written once, under m_package_asked
    std::atomic<std::uint64_t> m_downloads = 0;
    struct DelayedThread {
        std::shared_ptr<std::atomic<bool>> finished;
        std::jthread thread;
    };
    std::mutex m_threads_mutex;
    bool m_stopping = false;              // guarded by m_threads_mutex
    std::vector<DelayedThread> m_threads; // guarded by m_threads_mutex
};

// Replaces this process with the executable at `path`, started with `arguments`. Returns only when
// that fails, with the system's reason.
Result<void> restart_into(const std::filesystem::path& path, const std::vector<std::string>& arguments);

} // namespace mirovela::updates
