// What the shell takes from a command line: the background flag, whether a WebDriver session
// started it, and the URLs or files it was asked to open.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mirovela {

struct LaunchArguments {
    bool background = false;
    bool automation = false;
    std::vector<std::string> urls;
};

// `arguments` excludes the program name. Options (texts beginning with "-") other than
// "--background" and "--automation" are ignored.
LaunchArguments parse_launch_arguments(const std::vector<std::string>& arguments,
                                       const std::filesystem::path& working_directory);

} // namespace mirovela
