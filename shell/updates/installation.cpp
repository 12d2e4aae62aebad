#include "updates/installation.h"

#include "support/process.h"

#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovela::updates {

bool held_by_package(const Environment& environment) {
    if (environment.executable.empty())
        return false;
    const auto path = environment.executable.string();
    auto answer = run_process({.program = environment.package_query,
                               .arguments = {"--search", path},
                               .timeout = std::chrono::seconds(10)});
    if (!answer || !answer->succeeded())
        return false;
    // "package[, package…]: path" per line. The argument is a pattern to dpkg, so only a line for
    // this very path counts.
    std::istringstream lines(answer->standard_output);
    for (std::string line; std::getline(lines, line);)
        if (line.ends_with(": " + path))
            return true;
    return false;
}

bool user_may_replace(const Environment& environment) {
    struct stat executable {};
    if (environment.executable.empty() || ::stat(environment.executable.c_str(), &executable) != 0)
        return true;
    // The update is renamed over the executable: that takes the folder's write permission.
    auto folder = environment.executable.parent_path();
    return executable.st_uid == ::geteuid() && ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace mirovela::updates
