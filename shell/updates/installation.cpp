#include "updates/installation.h"

#include "support/files.h"

#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace mirovela::updates {

namespace {

bool listed_by_package_manager(const Environment& environment) {
    auto list = files::read_text(environment.package_file_list);
    if (!list)
        return false;
    std::istringstream lines(*list);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() != '/')
            continue;
        // The same file, whatever links lead to it (a merged /bin and /usr/bin, say).
        std::error_code error;
        if (std::filesystem::equivalent(line, environment.executable, error))
            return true;
    }
    return false;
}

} // namespace

bool installation_replaceable(const Environment& environment) {
    struct stat executable {};
    if (environment.executable.empty() || ::stat(environment.executable.c_str(), &executable) != 0)
        return true;
    if (listed_by_package_manager(environment))
        return false;
    // The update is renamed over the executable: that takes the folder's write permission.
    auto folder = environment.executable.parent_path();
    return executable.st_uid == ::geteuid() && ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace mirovela::updates
