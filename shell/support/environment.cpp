#include "support/environment.h"

#include "support/files.h"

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

Result<std::filesystem::path> Environment::private_temp_folder(std::string_view area) const {
    // The temporary folder itself may be shared ("/tmp"); ours below it may not.
    TRY(files::create_directories(temp_dir));
    auto own = temp_dir / "Mirovela";
    TRY(files::make_private_folder(own));
    auto folder = own / area;
    TRY(files::make_private_folder(folder));
    return folder;
}

Environment Environment::from_process() {
    Environment environment;
    if (const char* home = std::getenv("HOME"); home && *home)
        environment.home = home;
    if (const char* temp = std::getenv("TMPDIR"); temp && *temp)
        environment.temp_dir = temp;
    else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        environment.temp_dir = runtime;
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
