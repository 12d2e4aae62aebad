// Small file helpers whose failures carry the system's own description.
#pragma once

#include "support/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace mirovela::files {

// strerror(errno), read right after the failing call.
std::string errno_text();
// Whether something exists at the path (a broken link counts); unreadable metadata counts as absent.
bool exists(const std::filesystem::path& path);
Result<void> create_directories(const std::filesystem::path& path);
// Replaces the file's content; the file is created with mode 0644 when missing.
Result<void> write_text(const std::filesystem::path& path, std::string_view text);
Result<std::string> read_text(const std::filesystem::path& path);
// Removing a file that is already gone is a success.
Result<void> remove_file(const std::filesystem::path& path);
// Spaces, tabs and line breaks removed from both ends.
std::string trimmed(std::string_view text);

} // namespace mirovela::files
