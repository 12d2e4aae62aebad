// On Linux launch at login is an XDG autostart entry.
#include "background/autostart_entry.h"

namespace mirovela::background {

Result<bool> launch_at_login_enabled(const Environment& environment) {
    return autostart::launch_at_login_enabled(environment);
}

Result<bool> set_launch_at_login(const Environment& environment, bool enabled) {
    return autostart::set_launch_at_login(environment, enabled);
}

void keep_launch_at_login(const Environment& environment) {
    autostart::keep_installed(environment);
}

} // namespace mirovela::background
