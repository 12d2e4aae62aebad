/*
 * Wires one Shell to the window system and runs the event loop until the application quits.
 * Commands arrive through the hooks and go to the command table, while events and notifications
 * travel back through the Shell's facilities. The set-up hook does the start-up work, creates the
 * window and only then starts the timers. The process ends inside run, so the locals here are
 * never destroyed.
 */
#include "app/run.h"

#include "app/assets.h"
#include "app/build_config.h"
#include "app/command_list.h"
#include "app/launch.h"
#include "app/setup_hooks.h"
#include "app/timer.h"
#include "platform/platform.h"
#include "support/process.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace mirovela {

int run(int argc, char** argv, RunOptions options) {
    Shell shell;
    shell.environment = Environment::from_process();
    if (options.adjust_environment)
        options.adjust_environment(shell.environment);
    if (options.adjust_update_settings)
        options.adjust_update_settings(shell.updater.settings());
    shell.timings = options.timings;
    CommandTable commands = make_command_table(shell);
    // Empty until the window exists. A timer cannot be moved, as its thread holds its address, so
    // set_up constructs each one in place.
    std::optional<RepeatingTimer> update_timer;
    std::optional<RepeatingTimer> poll_timer;

    // Still null while the hooks below capture it by reference; it is filled before the event loop
    // starts.
    std::unique_ptr<platform::Platform> window_system;
    auto handle_urls = [&](const std::vector<std::string>& urls) { handle_opened_urls(shell, urls); };

    platform::Hooks hooks;
    hooks.set_up = [&](const std::vector<std::string>& arguments,
                       const std::string& working_directory) -> Result<void> {
        auto launch = parse_launch_arguments(arguments, working_directory);
        if (launch.automation) // a shell driven by a test stays driven after an update's restart
            shell.restart_arguments.push_back("--automation");
        start_update_check(shell);
        keep_launch_agent(shell);
        remove_abandoned_downloads(shell);
        start_network_daemon(shell);
        // On failure TRY leaves set_up here: window_exists stays false, no timer starts and the
        // launch URLs are not handled.
        TRY(window_system->create_window({.visible = !launch.background, .automation = launch.automation}));
        // Set before the timers start, since a timer whose round finds this false ends its thread
        // for good.
        shell.window_exists = true;
        auto window_exists = [&shell] { return shell.window_exists.load(); };
        // The first round comes only after a full interval, which is why set_up also starts a
        // check at once: with the default six hours, checks start at about 0, 6 and 12 hours.
        update_timer.emplace(shell.timings.update_interval, window_exists,
                             [&shell] { start_update_check(shell); });
        poll_timer.emplace(shell.timings.poll_interval, window_exists,
                           [&shell] { shell.emit("background-poll", nullptr); });
        if (!launch.urls.empty())
            handle_urls(launch.urls);
        return {};
    };
    hooks.relaunched = [&](const std::vector<std::string>& arguments, const std::string& working_directory) {
        auto launch = parse_launch_arguments(arguments, working_directory);
        if (!launch.urls.empty()) {
            handle_urls(launch.urls);
            return;
        }
        window_system->show_window();
        window_system->focus_window();
    };
    hooks.open_externally = [&](const std::string& uri) {
        // Fire and forget: the opener hands the link to the user's browser and ends.
        [[maybe_unused]] auto opened =
            ChildProcess::spawn({.program = shell.environment.opener, .arguments = {uri}});
    };
    hooks.command = [&](const std::string& name, const Json& arguments, Reply reply) {
        commands.dispatch(
            name, arguments, [&shell](std::function<void()> task) { shell.spawn(std::move(task)); },
            std::move(reply));
    };

    platform::ApplicationSpec application{
        .application_id = build::application_id,
        .product_name = build::product_name,
        .page_file = [](std::string_view request_path) -> std::optional<platform::PageFile> {
            auto asset = load_asset(request_path);
            if (!asset)
                return std::nullopt;
            return platform::PageFile{std::move(asset->content_type), std::move(asset->bytes)};
        }};
    window_system = std::make_unique<platform::Platform>(std::move(application), std::move(hooks));
    // Set once the platform exists and before the loop runs; until then Shell::emit and
    // Shell::notify do nothing.
    shell.facilities.emit = [&](std::string_view event, const Json& payload) {
        window_system->emit(event, payload);
    };
    shell.facilities.notify = [&](const std::string& title, const std::string& body) {
        window_system->show_notification(title, body);
    };
    int status = window_system->run(argc, argv);
    // Quit ends the process at once. Nothing is awaited on the way out: the daemon stays up, checks
    // still running are abandoned, and so are downloads (the next start removes their files), whose
    // curl processes end with the shell.
    shell.attachment_downloads.running.end_all();
    // _Exit need not flush stdio buffers, so the open output streams are flushed first.
    std::fflush(nullptr);
    // Skips ~Shell, whose joins would wait for all work queued on the three pools.
    std::_Exit(status);
}

} // namespace mirovela
