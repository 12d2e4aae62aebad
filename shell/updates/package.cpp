/*
 * Unpacks one regular file, the program, from a tar package and puts it in place of the installed
 * executable. The path overload opens the package and hands its descriptor to the other, which
 * rewinds it, walks the archive headers to the program's entry and writes the data to a
 * StagedFile. That file must be filled, then finished, then moved, in this order; if a step fails,
 * its destructor deletes it and the installed executable stays as it was. The package's signature
 * is not checked here, so callers verify it first.
 */
#include "updates/package.h"

#include "support/files.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <memory>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovela::updates {

namespace {

struct ArchiveDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

// A file beside the executable that is removed unless it was moved into place.
class StagedFile {
  public:
    // The temporary name sits in the executable's own folder, because rename cannot cross file
    // systems. For /opt/app/mirovela the pattern is /opt/app/.mirovela.update-XXXXXX, and mkostemp
    // replaces the six X's in the buffer, so `pattern` then holds the real name.
    static Result<StagedFile> create(const std::filesystem::path& beside) {
        auto pattern =
            (beside.parent_path() / ("." + beside.filename().string() + ".update-XXXXXX")).string();
        int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            return Error{files::errno_text()};
        return StagedFile(pattern, fd);
    }
    // The moved-from object gets descriptor -1 and counts as kept, so its destructor neither
    // closes the descriptor nor deletes the file that the new object now owns.
    StagedFile(StagedFile&& other) noexcept
        : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)),
          m_kept(std::exchange(other.m_kept, true)) {}
    StagedFile(const StagedFile&) = delete;
    ~StagedFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_kept)
            ::unlink(m_path.c_str());
    }
    int fd() const { return m_fd; }
    const std::filesystem::path& path() const { return m_path; }

    // mkostemp creates the file readable and writable by its owner alone, so the executable mode
    // is set here. The fsync comes before the rename so that the final name is not given to data
    // still unwritten.
    Result<void> finish() {
        if (::fchmod(m_fd, 0755) != 0 || ::fsync(m_fd) != 0)
            return Error{files::errno_text()};
        // The member is cleared before close, so the destructor does not close the same number
        // again even when close reports an error.
        int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            return Error{files::errno_text()};
        return {};
    }
    Result<void> move_to(const std::filesystem::path& target) {
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            return Error{files::errno_text()};
        m_kept = true;
        return {};
    }

  private:
    StagedFile(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_kept = false;
};

std::string reason(archive* reader) {
    const char* text = archive_error_string(reader);
    return text ? text : "неизвестная ошибка";
}

// Archives made from a folder often store "./mirovela"; stripping the prefix lets it match
// "mirovela". A missing name becomes empty text and matches nothing.
std::string_view entry_name(archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    std::string_view text = name ? name : "";
    while (text.starts_with("./"))
        text.remove_prefix(2);
    return text;
}

} // namespace

Result<void> install_package(const std::filesystem::path& package, const std::filesystem::path& executable) {
    int fd = ::open(package.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error{std::string("пакет не читается: ") + files::errno_text()};
    files::Descriptor input(fd);
    return install_package(input.get(), executable);
}

Result<void> install_package(int package, const std::filesystem::path& executable) {
    if (executable.empty())
        return Error{"не найдено установленное приложение"};
    // The caller may have just written or read the file through this descriptor, which leaves the
    // offset at its end.
    if (::lseek(package, 0, SEEK_SET) != 0)
        return Error{std::string("пакет не читается: ") + files::errno_text()};
    std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    archive_read_support_filter_zstd(reader.get());
    if (archive_read_open_fd(reader.get(), package, 1 << 16) != ARCHIVE_OK)
        return Error{std::string("пакет не читается: ") + reason(reader.get())};

    archive_entry* entry = nullptr;
    for (;;) {
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return Error{std::string("в пакете нет программы ") + package_executable_name};
        // A warning still leaves a usable header, so the search goes on.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return Error{std::string("пакет повреждён: ") + reason(reader.get())};
        if (entry_name(entry) == package_executable_name && archive_entry_filetype(entry) == AE_IFREG)
            break;
    }

    auto staged = StagedFile::create(executable);
    if (!staged)
        return std::move(staged).take_error();
    if (archive_read_data_into_fd(reader.get(), staged->fd()) != ARCHIVE_OK)
        return Error{std::string("пакет повреждён: ") + reason(reader.get())};
    TRY(staged->finish());
    // One rename: the running process keeps its own (old) file open; the next start gets the new.
    TRY(staged->move_to(executable));
    return {};
}

} // namespace mirovela::updates
