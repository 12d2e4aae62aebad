// The real shell as tests run it: short timers, and the outside world pointed at fakes named by
// the test's environment (test code only; the product reads no such variable).
#include "app/run.h"

#include <cstdint>
#include <cstdlib>

namespace {

// An unset or empty variable leaves the field as it was, so a test names only the parts it
// replaces.
void override_path(std::filesystem::path& field, const char* variable) {
    if (const char* value = std::getenv(variable); value && *value)
        field = value;
}

void override_port(std::uint16_t& field, const char* variable) {
    // The value has to be a decimal port number. Text that does not start with a number gives 0,
    // and anything above 65535 is cut to 16 bits, so 65537 would become 1.
    if (const char* value = std::getenv(variable); value && *value)
        field = static_cast<std::uint16_t>(std::atoi(value));
}

} // namespace

int main(int argc, char** argv) {
    mirovela::RunOptions options;
    options.timings = {.update_interval = std::chrono::seconds(3), .poll_interval = std::chrono::seconds(1)};
    // The variables are read when run calls this function, not when the options are built, and
    // they overwrite what the environment holds at that moment.
    options.adjust_environment = [](mirovela::Environment& environment) {
        override_path(environment.opener, "MIROVELA_TEST_OPENER");
        override_path(environment.resources_dir, "MIROVELA_TEST_RESOURCES");
        override_path(environment.curl, "MIROVELA_TEST_CURL");
        override_path(environment.launchctl, "MIROVELA_TEST_LAUNCHCTL");
        override_path(environment.machine_info, "MIROVELA_TEST_MACHINE_INFO");
        override_port(environment.daemon_proxy_port, "MIROVELA_TEST_PROXY_PORT");
        override_port(environment.relay_port, "MIROVELA_TEST_RELAY_PORT");
        override_path(environment.executable, "MIROVELA_TEST_EXECUTABLE");
    };
    options.adjust_update_settings = [](mirovela::updates::UpdaterSettings& settings) {
        // Replaces the whole list, so the test's server is the only endpoint left.
        if (const char* endpoint = std::getenv("MIROVELA_TEST_UPDATE_ENDPOINT"); endpoint && *endpoint)
            settings.endpoints = {endpoint};
        if (const char* key = std::getenv("MIROVELA_TEST_UPDATE_KEY"); key && *key)
            settings.public_key = key;
        // Lets one built binary pose as an older or newer release when a test compares versions.
        if (const char* version = std::getenv("MIROVELA_TEST_VERSION"); version && *version)
            settings.current_version = version;
    };
    return mirovela::run(argc, argv, options);
}
