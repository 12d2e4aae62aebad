// Launch at login on Linux desktops: an XDG autostart entry that starts the executable hidden
// ("--background") when the user logs in, and the marker that remembers that the user turned it
// off, in the same places of the per-user configuration folder.
#pragma once

#include "background/background.h"

#include <filesystem>
#include <string>

namespace mirovela::background::autostart {

struct Paths {
    std::filesystem::path entry;  // <config>/autostart/com.mirovela.background.desktop
    std::filesystem::path marker; // <config>/Mirovela/autostart-disabled
};

// <config> is XDG_CONFIG_HOME, else HOME/.config.
Result<Paths> paths(const Environment& environment);
// The desktop entry that runs `executable --background`. Only an installed executable (in a "bin"
// folder) is registered.
std::string entry_text(const std::filesystem::path& executable);
Result<void> install(const Environment& environment);
Result<bool> launch_at_login_enabled(const Environment& environment);
Result<bool> set_launch_at_login(const Environment& environment, bool enabled);
void keep_installed(const Environment& environment);

} // namespace mirovela::background::autostart
