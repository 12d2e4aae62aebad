/*
 * Finds, downloads and installs updates of the application and restarts it. A check asks the
 * endpoints and stores the result in m_pending; an installation takes that update out, downloads
 * it to an unnamed file, verifies it, replaces the executable and schedules the restart on a
 * delayed thread. The `installing` flag keeps checks and installations apart, while the mutex in
 * m_pending guards the stored update. Delayed threads use this object, so the destructor joins
 * them before the members go away.
 */
#include "updates/updater.h"

#include "support/files.h"
#include "updates/installation.h"
#include "updates/manifest.h"
#include "updates/minisign.h"
#include "updates/package.h"
#include "updates/semantic_version.h"

#include <unistd.h>

namespace mirovela::updates {

namespace {

// The search resumes after the inserted value, so a value that contains the placeholder is not
// expanded again and the loop ends.
std::string replaced(std::string text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

} // namespace

// "availableVersion" is present even without an update, as null, whereas "error" and
// "systemManaged" appear just when they are set.
Json UpdateInfo::to_json() const {
    Json info = {{"currentVersion", current_version},
                 {"availableVersion", available_version ? Json(*available_version) : Json(nullptr)}};
    if (error)
        info["error"] = *error;
    if (system_managed)
        info["systemManaged"] = true;
    return info;
}

// The threads are swapped out under the lock but joined outside it, because a running task may
// call after(), which needs the same mutex. With m_stopping set that call adds nothing, so the
// next pass finds the list empty and returns.
Updater::~Updater() {
    for (;;) {
        std::vector<DelayedThread> threads;
        {
            std::lock_guard lock(m_threads_mutex);
            m_stopping = true;
            threads.swap(m_threads);
        }
        if (threads.empty())
            return;
        threads.clear(); // each is asked to stop, then joined
    }
}

// Once the destructor has begun, the task is dropped without a word to the caller. A task may call
// after() from its own thread: its `finished` flag is still false then, so the clean-up does not
// try to join the thread it runs on.
void Updater::after(std::chrono::milliseconds delay, std::function<void()> task) {
    std::lock_guard lock(m_threads_mutex);
    if (m_stopping)
        return;
    // Threads whose work is done are joined here, so a long run does not collect them.
    std::erase_if(m_threads, [](const DelayedThread& delayed) { return delayed.finished->load(); });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_threads.push_back(
        {finished, std::jthread([delay, finished, task = std::move(task)](std::stop_token stop) {
             std::mutex mutex;
             std::condition_variable_any wake;
             std::unique_lock lock(mutex);
             // The predicate is always false, so a spurious wake-up does not end the wait; it ends
             // when the delay has passed or a stop is requested. The test below tells the two
             // apart.
             wake.wait_for(lock, stop, delay, [] { return false; });
             if (!stop.stop_requested())
                 task();
             *finished = true;
         })});
}

// The package manager's answer is kept for the run, but the user's right to replace the file is
// looked up again on each call that gets that far.
bool Updater::replaceable() {
    std::call_once(m_package_asked, [this] { m_held_by_package = held_by_package(m_environment); });
    return !m_held_by_package && user_may_replace(m_environment);
}

// Has three outcomes: an error, an empty optional for "nothing newer", or an update. A failed
// request, a bad status, an unreadable manifest or one without this target moves on to the next
// endpoint, while a valid "nothing newer" ends the search at once. If all endpoints fail, the
// error carries the last one's reason.
Result<std::optional<Update>> Updater::ask_endpoints() {
    auto current = SemanticVersion::parse(m_settings.current_version);
    if (!current)
        return Error::with_cause(messages::unavailable,
                                 "версия приложения не семантическая: " + m_settings.current_version);
    if (m_settings.endpoints.empty())
        return Error::with_cause(messages::unavailable, "не заданы адреса обновлений");
    // The parsed key is not used here; without a valid one no package could be verified, so the
    // check stops before any request.
    if (auto key = minisign::PublicKey::parse(m_settings.public_key); !key)
        return Error::with_cause(messages::unavailable, key.error().message);

    std::string last_failure;
    for (const auto& endpoint : m_settings.endpoints) {
        auto url = replaced(replaced(endpoint, "{{target}}", m_settings.target), "{{current_version}}",
                            m_settings.current_version);
        auto reply =
            http_get(url, {"Accept: application/json", "User-Agent: Mirovela/" + m_settings.current_version},
                     m_settings.manifest_limits);
        if (!reply) {
            last_failure = reply.error().message;
            continue;
        }
        if (reply->status == 204) // the endpoint's way of saying "nothing newer"
            return std::optional<Update>();
        if (reply->status < 200 || reply->status >= 300) {
            last_failure = "сервер обновлений ответил " + std::to_string(reply->status);
            continue;
        }
        auto manifest = parse_manifest(reply->body);
        if (!manifest) {
            last_failure = manifest.error().message;
            continue;
        }
        // Build parts do not count: from 1.4.0, version 1.4.0+2 is not newer, but 1.5.0-rc.1 is.
        if (!(manifest->version > *current))
            return std::optional<Update>();
        auto package = manifest->platforms.find(m_settings.target);
        if (package == manifest->platforms.end()) {
            last_failure = "в манифесте нет пакета для " + m_settings.target;
            continue;
        }
        return std::optional<Update>(Update{.version = manifest->version_text,
                                            .notes = manifest->notes,
                                            .pub_date = manifest->pub_date,
                                            .url = package->second.url,
                                            .signature = package->second.signature});
    }
    return Error::with_cause(messages::check_failed, last_failure);
}

// A failed check returns before the store, so an update found earlier stays pending; a check that
// finds nothing newer clears it.
Result<UpdateInfo> Updater::fetch_update() {
    if (m_pending.installing)
        return Error{std::string(messages::installing)};
    auto found = TRY(ask_endpoints());
    {
        // A std::mutex cannot be left broken by a failing thread, so the lock is always taken.
        std::lock_guard lock(m_pending.mutex);
        // An installation may have begun during the requests. It sets the flag before it takes
        // this mutex, so either the flag is seen here or the new update is stored before the
        // installation reads it.
        if (m_pending.installing)
            return Error{std::string(messages::installing)};
        m_pending.update = std::move(found);
    }
    // update_info locks the same mutex, so it has to run after the block above has released it.
    auto info = update_info();
    if (m_hooks.emit_status)
        m_hooks.emit_status(info);
    return info;
}

// `attempt` counts from zero and picks the next delay. With delays of 15 and 60 seconds, attempt 0
// fails and waits 15, attempt 1 fails and waits 60, and attempt 2 is the last, since 2 equals the
// number of delays.
void Updater::check_update(std::size_t attempt) {
    auto checked = fetch_update();
    if (checked || checked.error().message == messages::installing)
        return;
    if (attempt >= m_settings.retry_delays.size())
        return;
    after(m_settings.retry_delays[attempt], [this, attempt] {
        // The delayed thread just hands the check over to the runtime, so the blocking requests
        // are not made in the timer task itself.
        if (m_hooks.spawn)
            m_hooks.spawn([this, attempt] { check_update(attempt + 1); });
    });
}

UpdateInfo Updater::update_info() {
    // replaceable() may have to ask the package manager, so it is called before the lock is taken.
    UpdateInfo info{.current_version = m_settings.current_version, .system_managed = !replaceable()};
    std::lock_guard lock(m_pending.mutex);
    if (m_pending.update)
        info.available_version = m_pending.update->version;
    return info;
}

// Key and signature are parsed first, so malformed ones fail before anything is downloaded.
// Verification has to come before install_package, which replaces the executable without checking
// the signature.
Result<void> Updater::download_and_install(const Update& update) {
    auto key = TRY(minisign::PublicKey::parse(m_settings.public_key));
    auto signature = TRY(minisign::Signature::parse(update.signature));
    auto folder = TRY(m_environment.private_temp_folder("updates"));
    // The process id and the counter keep names apart between processes and between downloads:
    // process 4242 uses 4242-0.package, then 4242-1.package.
    auto path = folder / (std::to_string(::getpid()) + "-" + std::to_string(m_downloads++) + ".package");
    // A new file, never one planted in advance or a link; it loses its name at once, so the
    // package that is verified is the one that is unpacked: both read this one open file.
    auto package = TRY(files::create_new_file(path));
    [[maybe_unused]] auto unnamed = files::remove_file(path);
    TRY(download_to_descriptor(update.url, package.get(), m_settings.package_limits));
    TRY(minisign::verify_descriptor(key, signature, package.get()));
    TRY(install_package(package.get(), m_environment.executable));
    return {};
}

// Blocks through the download and installation. `version` is what the user agreed to; if a later
// check has stored another one, nothing is installed.
Result<std::string> Updater::install_update(std::string_view version) {
    if (!replaceable())
        return Error{std::string(messages::system_packages)};
    // The exchange sets the flag and reads its old value in one step, so of two simultaneous calls
    // one goes on and the other is refused.
    if (m_pending.installing.exchange(true))
        return Error{std::string(messages::installing)};
    std::optional<Update> update;
    {
        std::lock_guard lock(m_pending.mutex);
        if (!m_pending.update || m_pending.update->version != version) {
            m_pending.installing = false;
            return Error{std::string(messages::version_changed)};
        }
        update = std::exchange(m_pending.update, std::nullopt);
    }
    if (auto installed = download_and_install(*update); !installed) {
        {
            // The update goes back before the flag is cleared, so a new attempt allowed by the
            // flag can find it without another check.
            std::lock_guard lock(m_pending.mutex);
            if (!m_pending.update)
                m_pending.update = std::move(update);
        }
        m_pending.installing = false;
        return Error::with_cause(messages::install_failed, installed.error().message);
    }
    // `installing` stays set: no check and no second installation until the restart.
    after(m_settings.restart_delay, [this] {
        if (!m_hooks.restart)
            return;
        auto restarted = m_hooks.restart();
        if (restarted)
            return;
        // Still running the old version: say so, and let a later check or installation start.
        m_pending.installing = false;
        // The update was taken out of m_pending, so this info names no available version unless a
        // new check has stored one.
        auto info = update_info();
        info.error = Error::with_cause(messages::install_failed, restarted.error().message).message;
        if (m_hooks.emit_status)
            m_hooks.emit_status(info);
    });
    // The caller gets this text while the restart is still waiting out its delay on another
    // thread.
    return "Обновление " + std::string(version) + " установлено. Перезапускаю…";
}

// The program receives its own path as the first argument, followed by `arguments`. On success the
// process image is replaced, so no destructors of the old program run.
Result<void> restart_into(const std::filesystem::path& path, const std::vector<std::string>& arguments) {
    std::vector<std::string> texts = {path.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // `texts` must not change from here on: argv holds pointers into its strings, and adding one
    // could move them.
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back(text.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    return Error{files::errno_text()};
}

} // namespace mirovela::updates
