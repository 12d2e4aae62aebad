#include "app/setup_hooks.h"

namespace mirovela {

void start_update_check(Shell&) {}

void keep_launch_agent(Shell&) {}

void start_network_daemon(Shell&) {}

Result<DesktopNotice> accept_opened_code(Shell&, const std::string&) { return Error{"Неверный код"}; }

} // namespace mirovela
