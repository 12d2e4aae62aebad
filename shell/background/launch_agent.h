// The per-user launchd agent that starts the application hidden at login on the Mac, with its
// marker file for "the user turned it off". Runs "/bin/launchctl" through the environment, so the
// whole flow is exercised on any system with a stand-in program.
#pragma once

#include "background/background.h"
#include "support/process.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirovela::background::launch_agent {

struct Paths {
    std::filesystem::path agent;  // Library/LaunchAgents/<label>.plist
    std::filesystem::path marker; // Library/Application Support/Mirovela/autostart-disabled
};

Result<Paths> paths(const Environment& environment);
// "gui/" followed by the numeric id of the home folder's owner.
Result<std::string> launch_domain(const Environment& environment);
// Runs launchctl with the arguments and captures what it prints.
Result<ProcessOutput> launchctl(const Environment& environment, const std::vector<std::string>& arguments);
Result<bool> loaded(const Environment& environment);
Result<void> install(const Environment& environment);
Result<bool> launch_at_login_enabled(const Environment& environment);
Result<bool> set_launch_at_login(const Environment& environment, bool enabled);
void keep_installed(const Environment& environment);

// The nearest of the executable's path and its parent folders whose extension is "app".
std::optional<std::filesystem::path> application_bundle(const std::filesystem::path& executable);
std::string property_list(std::string_view application_path);

} // namespace mirovela::background::launch_agent
