#include "app/setup_hooks.h"

#include "background/background.h"

namespace mirovela {

void start_update_check(Shell& shell) {
    shell.spawn([&shell] { shell.updater.check_update(0); });
}

void keep_launch_agent(Shell& shell) { background::keep_launch_at_login(shell.environment); }

void start_network_daemon(Shell&) {}

Result<DesktopNotice> accept_opened_code(Shell&, const std::string&) { return Error{"Неверный код"}; }

} // namespace mirovela
