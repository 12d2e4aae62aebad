/*
 * Runs the shell's start-up work and turns opened URLs into desktop notifications. The update
 * check, the download clean-up and the URLs are posted to the Shell's pools, while the launch
 * agent and the daemon are dealt with on the calling thread.
 */
#include "app/setup_hooks.h"

#include "attachments/attachments.h"
#include "background/background.h"
#include "net/accept.h"

#include <asio/post.hpp>

namespace mirovela {

void start_update_check(Shell& shell) {
    shell.spawn([&shell] { shell.updater.check_update(0); });
}

void keep_launch_agent(Shell& shell) {
    background::keep_launch_at_login(shell.environment);
}

void start_network_daemon(Shell& shell) {
    if (net::proxy_alive(shell.environment, shell.network.pacing.proxy_probe_limit))
        return; // whatever answers on the port is used as it is
    auto daemon = net::spawn_daemon(shell.environment, shell.network.pacing);
    // Taken only after spawn_daemon has returned, so the lock is not held while the daemon starts;
    // a daemon already stored is kept.
    std::lock_guard lock(shell.network.daemon_mutex);
    if (!shell.network.daemon)
        shell.network.daemon = std::move(daemon);
}

void remove_abandoned_downloads(Shell& shell) {
    shell.spawn_blocking([&shell] { attachments::remove_abandoned_downloads(shell.environment); });
}

Result<DesktopNotice> accept_opened_code(Shell& shell, const std::string& code) {
    // Codes from outside are only checked and remembered: joining is left to the sign-in page.
    auto accepted = TRY(join::accept(code, "", shell.environment, shell.network.enrollment));
    // Reached only with an accepted code: for a refused one TRY has already returned the error.
    join::remember(shell.environment, accepted);
    auto explanation = join::explain(accepted);
    return DesktopNotice{explanation.title, explanation.body};
}

void handle_opened_urls(Shell& shell, std::vector<std::string> urls) {
    asio::post(shell.opened_urls, [&shell, urls = std::move(urls)] {
        auto notices = notices_for_opened_urls(
            urls, [&shell](const std::string& code) { return accept_opened_code(shell, code); });
        for (const auto& notice : notices)
            shell.notify(notice.title, notice.body);
    });
}

} // namespace mirovela
