// Small file helpers whose failures carry the system's own description.
#pragma once

#include "support/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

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

// An open file descriptor, closed when it goes away.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

// Creates the folder (mode 0700) when it is missing, then makes sure that what is there is a real
// folder, not a link, owned by this user and writable by nobody else. Another user's folder, or a
// link planted where ours belongs, is refused.
Result<void> make_private_folder(const std::filesystem::path& folder);
// Creates a file that did not exist, mode 0600, never following a link. Open for reading and
// writing.
Result<Descriptor> create_new_file(const std::filesystem::path& path);

} // namespace mirovela::files
