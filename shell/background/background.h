// Launch at login as the settings card and the start-up upkeep see it, whatever the platform does
// underneath (a launchd agent on the Mac, an XDG autostart entry on Linux).
#pragma once

#include "support/environment.h"
#include "support/result.h"

#include <string_view>

namespace mirovela::background {

inline constexpr std::string_view agent_label = "com.mirovela.background";

namespace messages {
inline constexpr std::string_view no_home = "Не найдена домашняя папка";
inline constexpr std::string_view no_user = "Не удалось определить пользователя";
inline constexpr std::string_view launchctl_not_started = "Не удалось запустить launchctl";
inline constexpr std::string_view not_installed = "Автозапуск доступен в установленном приложении";
inline constexpr std::string_view move_to_applications = "Сначала перенесите Mirovela в папку «Программы»";
inline constexpr std::string_view not_registered = "macOS не зарегистрировала автозапуск";
} // namespace messages

// Whether the application starts hidden at login.
Result<bool> launch_at_login_enabled(const Environment& environment);
// Turns launch at login on or off and answers whether it is on afterwards. Steps done before a
// failing one stay done.
Result<bool> set_launch_at_login(const Environment& environment, bool enabled);
// Start-up upkeep: installs launch at login unless the user turned it off. Reports nothing.
void keep_launch_at_login(const Environment& environment);

} // namespace mirovela::background
