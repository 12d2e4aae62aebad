// On the Mac launch at login is a launchd agent.
#include "background/launch_agent.h"

namespace mirovela::background {

Result<bool> launch_at_login_enabled(const Environment& environment) {
    return launch_agent::launch_at_login_enabled(environment);
}

Result<bool> set_launch_at_login(const Environment& environment, bool enabled) {
    return launch_agent::set_launch_at_login(environment, enabled);
}

void keep_launch_at_login(const Environment& environment) {
    launch_agent::keep_installed(environment);
}

} // namespace mirovela::background
