// URLs and files handed to the running application: each carries an enrollment code.
#pragma once

#include "support/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirovela {

struct DesktopNotice {
    std::string title;
    std::string body;
};

// The code an opened URL carries: the text of a local file for a file URL (none when the host is
// neither empty nor "localhost" or the file cannot be read), else the URL's full text.
std::optional<std::string> code_from_opened_url(std::string_view url);

// Accepts one code and says what to tell the user; a failure's message is the reason.
using CodeAcceptor = std::function<Result<DesktopNotice>(const std::string& code)>;

// One notice per URL that carries a code, in the URLs' order.
std::vector<DesktopNotice> notices_for_opened_urls(const std::vector<std::string>& urls,
                                                   const CodeAcceptor& accept);

// Turns a command-line argument into the URL it stands for: a text with a scheme is kept as it is,
// a path becomes a file URL (relative paths resolved against `working_directory`).
std::string url_from_argument(std::string_view argument, const std::filesystem::path& working_directory);

} // namespace mirovela
