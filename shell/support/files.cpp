/*
 * Thin wrappers over POSIX and std::filesystem calls that turn a failure into an Error carrying
 * the system's message. Reading and writing retry after an interrupted call and go on until the
 * whole content has moved. Files are opened close-on-exec, so programs the shell spawns do not
 * inherit them.
 */
#include "support/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovela::files {

std::string errno_text() {
    return std::strerror(errno);
}

bool exists(const std::filesystem::path& path) {
    struct stat metadata {};
    return ::lstat(path.c_str(), &metadata) == 0;
}

Result<void> create_directories(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        return Error{error.message()};
    return {};
}

Result<void> write_text(const std::filesystem::path& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return Error{errno_text()};
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            // Taken before the close, which may itself change errno.
            auto reason = errno_text();
            ::close(fd);
            return Error{reason};
        }
        // A write may accept part of the text: if 4 of 10 bytes went out, the next pass starts at
        // the fifth.
        text.remove_prefix(static_cast<size_t>(written));
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0)
        return Error{errno_text()};
    return {};
}

Result<std::string> read_text(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error{errno_text()};
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            auto reason = errno_text();
            ::close(fd);
            return Error{reason};
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

Result<void> remove_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return Error{errno_text()};
    return {};
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(blanks);
    // For " ab\n" first is 1 and last is 2, which gives a length of 2 and the text "ab".
    return std::string(text.substr(first, last - first + 1));
}

Descriptor::~Descriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<void> make_private_folder(const std::filesystem::path& folder) {
    // A name already taken is no failure yet; the checks below decide whether what is there will
    // do.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Error{errno_text()};
    struct stat metadata {};
    // lstat describes a link itself, so even a link to a good folder fails the folder test.
    if (::lstat(folder.c_str(), &metadata) != 0)
        return Error{errno_text()};
    if (!S_ISDIR(metadata.st_mode))
        return Error{folder.string() + " — не папка"};
    if (metadata.st_uid != ::geteuid())
        return Error{"папка " + folder.string() + " принадлежит другому пользователю"};
    // Mode 0755 passes, while 0775 is refused for its group write bit.
    if ((metadata.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Error{"в папку " + folder.string() + " могут писать другие пользователи"};
    return {};
}

Result<Descriptor> create_new_file(const std::filesystem::path& path) {
    // With O_EXCL the call fails when the name is taken, even by a broken link.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error{errno_text()};
    return Descriptor(fd);
}

} // namespace mirovela::files
