// Everything the shell reaches in the outside world, described in one place so that tests can
// point it at fakes and temporary folders. The defaults are the real absolute paths.
#pragma once

#include "support/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirovela {

// The kernel's host name, empty when it cannot be read.
std::string system_host_name();

struct Environment {
    // User folders: from HOME and TMPDIR at start. HOME may be unset. Without TMPDIR the
    // temporary folder is the user's own runtime folder (XDG_RUNTIME_DIR), else "/tmp"; the shell
    // works only in its private folder below it (private_temp_folder).
    std::optional<std::filesystem::path> home;
    std::filesystem::path temp_dir = "/tmp";
    // XDG_CONFIG_HOME when set to an absolute path; otherwise HOME/.config is used.
    std::optional<std::filesystem::path> config_home;

    // The folder beside the executable that holds the network programs (tailscale, tailscaled).
    std::filesystem::path resources_dir;
    // The running executable and the installed application (what an update replaces).
    std::filesystem::path executable;
    // The package manager's query program: an executable that one of its packages holds is
    // replaced only by the package manager, never by the shell's updater.
    std::filesystem::path package_query = "/usr/bin/dpkg-query";
    // The copy of the application in the Mac's Applications folder, preferred by launch at login.
    std::filesystem::path applications_copy = "/Applications/Mirovela.app";

    // System programs, always run by absolute path.
    std::filesystem::path curl = "/usr/bin/curl";
    std::filesystem::path opener = "/usr/bin/xdg-open";
    std::filesystem::path launchctl = "/bin/launchctl";
    // The computer's name for people: the pretty host name kept here, else the host name.
    std::filesystem::path machine_info = "/etc/machine-info";
    std::function<std::string()> host_name = system_host_name;

    // Loopback ports of the daemon's outbound proxy and of the local relay.
    std::uint16_t daemon_proxy_port = 41641;
    std::uint16_t relay_port = 8019;

    std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
    };

    std::filesystem::path tailscale() const { return resources_dir / "tailscale"; }
    std::filesystem::path tailscaled() const { return resources_dir / "tailscaled"; }

    // <temporary folder>/Mirovela/<area>, each of the two created private (mode 0700) when
    // missing and refused when it is a link, another user's folder or writable by others.
    Result<std::filesystem::path> private_temp_folder(std::string_view area) const;

    // Reads HOME, TMPDIR (else XDG_RUNTIME_DIR) and the executable's own location.
    static Environment from_process();
};

} // namespace mirovela
