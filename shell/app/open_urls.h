// URLs and files handed to the running application: each carries an enrollment code.
#pragma once

#include "support/result.h"

#include <cstddef>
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

// Connection files are a few kilobytes; a larger file is not read and is not a code.
inline constexpr std::size_t max_opened_file_bytes = 64 * 1024;

// The code an opened URL carries: the text of a local file for a file URL (none when the host is
// neither empty nor "localhost", the decoded path holds a NUL, or the file cannot be read, is not
// a regular file, is larger than `max_opened_file_bytes` or is not valid UTF-8 text), else the
// URL's full text.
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
