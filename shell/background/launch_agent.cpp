/*
 * Registers a launchd agent that opens the application hidden at login: a property list in the
 * home folder's LaunchAgents, made known to launchd by running launchctl. Turning it on goes
 * through install, which removes the marker at its end; turning it off boots the agent out, writes
 * the marker and then removes the property list. The start-up upkeep looks at the marker first, so
 * the user's refusal outlasts restarts. Nothing is kept in memory: the two files and launchd's own
 * record are the whole state.
 */
#include "background/launch_agent.h"

#include "support/files.h"
#include "support/markup.h"

#include <sys/stat.h>

namespace mirovela::background::launch_agent {

namespace {

constexpr std::string_view marker_text = "disabled\n";

// With domain "gui/501" this gives "gui/501/com.mirovela.background", the form that print, bootout
// and enable take; bootstrap takes the bare domain and the file instead.
std::string target(const std::string& domain) {
    return domain + "/" + std::string(agent_label);
}

} // namespace

Result<Paths> paths(const Environment& environment) {
    if (!environment.home)
        return Error{std::string(messages::no_home)};
    const auto& home = *environment.home;
    return Paths{
        .agent = home / "Library" / "LaunchAgents" / (std::string(agent_label) + ".plist"),
        .marker = home / "Library" / "Application Support" / "Mirovela" / "autostart-disabled",
    };
}

Result<std::string> launch_domain(const Environment& environment) {
    if (!environment.home)
        return Error{std::string(messages::no_home)};
    struct stat metadata {};
    if (::stat(environment.home->c_str(), &metadata) != 0)
        return Error::with_cause(messages::no_user, files::errno_text());
    return "gui/" + std::to_string(metadata.st_uid);
}

Result<ProcessOutput> launchctl(const Environment& environment, const std::vector<std::string>& arguments) {
    // Fails when launchctl could not be run. A launchctl that ran and refused comes back as a
    // value, so callers look at succeeded() themselves.
    auto finished = run_process({.program = environment.launchctl, .arguments = arguments});
    if (!finished)
        return Error::with_cause(messages::launchctl_not_started, finished.error().message);
    return std::move(finished).value();
}

Result<bool> loaded(const Environment& environment) {
    auto domain = TRY(launch_domain(environment));
    // launchctl print fails for a label launchd does not know, so its exit status is the answer
    // and the printed text is not read.
    auto printed = TRY(launchctl(environment, {"print", target(domain)}));
    return printed.succeeded();
}

Result<bool> launch_at_login_enabled(const Environment& environment) {
    auto where = TRY(paths(environment));
    // On means both on disk and loaded; without the file the answer is false and launchctl is not
    // started.
    if (!files::exists(where.agent))
        return false;
    return loaded(environment);
}

std::optional<std::filesystem::path> application_bundle(const std::filesystem::path& executable) {
    // From "/Applications/Mirovela.app/Contents/MacOS/mirovela" three steps up reach
    // "/Applications/Mirovela.app".
    for (auto candidate = executable; !candidate.empty(); candidate = candidate.parent_path()) {
        if (candidate.extension() == ".app")
            return candidate;
        // The parent of "/" is "/" again, so the empty-path test alone would loop forever on an
        // absolute path outside a bundle.
        if (candidate == candidate.parent_path())
            break;
    }
    return std::nullopt;
}

// The path is escaped because a folder name may hold "&" or "<", which would break the XML. What
// follows --args is passed by open to the application, and -g keeps it from coming to the front.
std::string property_list(std::string_view application_path) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           "<dict>\n"
           "  <key>Label</key><string>" +
           escape_markup(agent_label, Quotes::Escaped) +
           "</string>\n"
           "  <key>ProgramArguments</key><array><string>/usr/bin/open</string><string>-g</string><string>" +
           escape_markup(application_path, Quotes::Escaped) +
           "</string><string>--args</string><string>--background</string></array>\n"
           "  <key>RunAtLoad</key><true/>\n"
           "  <key>ProcessType</key><string>Interactive</string>\n"
           "  <key>LimitLoadToSessionType</key><string>Aqua</string>\n"
           "</dict>\n"
           "</plist>\n";
}

Result<void> install(const Environment& environment) {
    if (environment.executable.empty())
        return Error{std::string(messages::not_installed)};
    auto bundle = application_bundle(environment.executable);
    if (!bundle)
        return Error{std::string(messages::not_installed)};
    std::string application_path;
    // The copy in the applications folder wins over the running bundle, so a start from a disk
    // image still registers the lasting copy.
    if (files::exists(environment.applications_copy)) {
        application_path = environment.applications_copy.string();
    } else {
        application_path = bundle->string();
        // Translocated and mounted paths go away later, and an agent pointing there would have
        // nothing to open.
        if (application_path.find("/AppTranslocation/") != std::string::npos ||
            application_path.starts_with("/Volumes/"))
            return Error{std::string(messages::move_to_applications)};
    }

    auto where = TRY(paths(environment));
    TRY(files::create_directories(where.agent.parent_path()));
    // Written before bootstrap, which reads the agent from this file. The file stays if a later
    // step fails.
    TRY(files::write_text(where.agent, property_list(application_path)));

    auto domain = TRY(launch_domain(environment));
    // The agent may not be loaded; a failed boot-out is expected then.
    [[maybe_unused]] auto booted_out = launchctl(environment, {"bootout", target(domain)});
    // The old agent is booted out first because launchd refuses to bootstrap a label that is
    // already loaded.
    auto bootstrapped = TRY(launchctl(environment, {"bootstrap", domain, where.agent.string()}));
    if (!bootstrapped.succeeded())
        return Error::with_cause(messages::not_registered, files::trimmed(bootstrapped.standard_error));
    [[maybe_unused]] auto enabled = launchctl(environment, {"enable", target(domain)});
    // Removed last, so a failed registration leaves an earlier refusal in force.
    [[maybe_unused]] auto removed = files::remove_file(where.marker);
    return {};
}

Result<bool> set_launch_at_login(const Environment& environment, bool enabled) {
    if (enabled) {
        TRY(install(environment));
        return launch_at_login_enabled(environment);
    }
    auto where = TRY(paths(environment));
    TRY(files::create_directories(where.marker.parent_path()));
    auto domain = TRY(launch_domain(environment));
    [[maybe_unused]] auto booted_out = launchctl(environment, {"bootout", target(domain)});
    // The marker comes before the removal: if removing the property list fails, keep_installed
    // still sees the refusal. In the other order a failed marker would let the next start install
    // the agent again.
    TRY(files::write_text(where.marker, marker_text));
    if (files::exists(where.agent))
        TRY(files::remove_file(where.agent));
    return launch_at_login_enabled(environment);
}

void keep_installed(const Environment& environment) {
    auto where = paths(environment);
    if (!where || files::exists(where->marker))
        return;
    if (auto text = files::read_text(where->agent); text) {
        bool ours = text->find("/usr/bin/open") != std::string::npos &&
                    text->find("--background") != std::string::npos;
        // An agent that is ours and loaded is left alone, which spares a boot-out and a new
        // registration at start-up. An unreadable, foreign or unloaded one falls through to
        // install.
        if (ours) {
            if (auto is_loaded = loaded(environment); is_loaded && *is_loaded)
                return;
        }
    }
    [[maybe_unused]] auto installed = install(environment);
}

} // namespace mirovela::background::launch_agent
