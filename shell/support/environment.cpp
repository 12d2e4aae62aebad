#include "support/environment.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace mirovela {

std::string system_host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

Environment Environment::from_process() {
    Environment environment;
    if (const char* home = std::getenv("HOME"); home && *home)
        environment.home = home;
    if (const char* temp = std::getenv("TMPDIR"); temp && *temp)
        environment.temp_dir = temp;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        environment.config_home = config;
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        environment.executable = executable;
        // Installed layout: <prefix>/bin/mirovela with resources in <prefix>/lib/mirovela;
        // a build tree keeps them in a "resources" folder beside the executable.
        auto beside = executable.parent_path() / "resources";
        auto installed = executable.parent_path().parent_path() / "lib" / "mirovela";
        environment.resources_dir = std::filesystem::exists(beside, error) ? beside : installed;
    }
    return environment;
}

} // namespace mirovela
