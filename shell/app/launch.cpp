/*
 * Sorts command-line texts into two flags and a list of URLs, kept in the order given; plain texts
 * become URLs through url_from_argument, and empty ones are dropped.
 */
#include "app/launch.h"

#include "app/open_urls.h"

namespace mirovela {

LaunchArguments parse_launch_arguments(const std::vector<std::string>& arguments,
                                       const std::filesystem::path& working_directory) {
    LaunchArguments launch;
    for (const auto& argument : arguments) {
        if (argument == "--background")
            launch.background = true;
        else if (argument == "--automation")
            launch.automation = true;
        else if (!argument.empty() && argument[0] != '-')
            launch.urls.push_back(url_from_argument(argument, working_directory));
    }
    return launch;
}

} // namespace mirovela
