#include "background/autostart_entry.h"

#include "support/files.h"

namespace mirovela::background::autostart {

namespace {

constexpr std::string_view marker_text = "disabled\n";

// One argument of an Exec line: always quoted, with the characters that stay special inside
// quotes escaped, and "%" doubled so it is not read as a field code.
std::string quoted_exec_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// A value of type string in a desktop entry: backslashes and control characters escaped.
std::string escaped_value(std::string_view value) {
    std::string escaped;
    for (char c : value) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string exec_line(const std::filesystem::path& executable) {
    return "Exec=" + escaped_value(quoted_exec_argument(executable.string()) + " --background");
}

// An installed application lives in a "bin" folder of its prefix; one run from a build tree is not
// registered, as on the Mac one outside an application bundle is not.
bool installed(const std::filesystem::path& executable) {
    return !executable.empty() && executable.parent_path().filename() == "bin";
}

} // namespace

Result<Paths> paths(const Environment& environment) {
    if (!environment.home)
        return Error{std::string(messages::no_home)};
    auto config = environment.config_home.value_or(*environment.home / ".config");
    return Paths{
        .entry = config / "autostart" / (std::string(agent_label) + ".desktop"),
        .marker = config / "Mirovela" / "autostart-disabled",
    };
}

std::string entry_text(const std::filesystem::path& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Mirovela\n"
           "Comment=Почта и уведомления работают даже при закрытом окне\n" +
           exec_line(executable) +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

Result<void> install(const Environment& environment) {
    if (!installed(environment.executable))
        return Error{std::string(messages::not_installed)};
    auto where = TRY(paths(environment));
    TRY(files::create_directories(where.entry.parent_path()));
    TRY(files::write_text(where.entry, entry_text(environment.executable)));
    [[maybe_unused]] auto removed = files::remove_file(where.marker);
    return {};
}

Result<bool> launch_at_login_enabled(const Environment& environment) {
    auto where = TRY(paths(environment));
    return files::exists(where.entry);
}

Result<bool> set_launch_at_login(const Environment& environment, bool enabled) {
    if (enabled) {
        TRY(install(environment));
        return launch_at_login_enabled(environment);
    }
    auto where = TRY(paths(environment));
    TRY(files::create_directories(where.marker.parent_path()));
    TRY(files::write_text(where.marker, marker_text));
    TRY(files::remove_file(where.entry));
    return launch_at_login_enabled(environment);
}

void keep_installed(const Environment& environment) {
    auto where = paths(environment);
    if (!where || files::exists(where->marker))
        return;
    // An entry that still starts this executable hidden is left alone; one that points elsewhere
    // (the application moved) or was edited is written again.
    if (auto text = files::read_text(where->entry);
        text && !environment.executable.empty() &&
        text->find(exec_line(environment.executable) + "\n") != std::string::npos)
        return;
    [[maybe_unused]] auto installed = install(environment);
}

} // namespace mirovela::background::autostart
