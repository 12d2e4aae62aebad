#include "attachments/attachments.h"

#include "support/files.h"
#include "support/process.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mirovela::attachments {

namespace {

// A C1 control character (U+0080 to U+009F) is encoded as 0xC2 followed by 0x80 to 0x9F.
bool c1_control_at(std::string_view text, size_t i) {
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

// The length of the bidirectional control character at i (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069), else 0. One of them turns "report\u202Efdp.exe" into what reads as
// "reportexe.pdf".
size_t bidirectional_control_at(std::string_view text, size_t i) {
    auto byte = [&](size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0; };
    if (byte(i) == 0xD8 && byte(i + 1) == 0x9C)
        return 2;
    if (byte(i) != 0xE2)
        return 0;
    unsigned second = byte(i + 1), third = byte(i + 2);
    bool control = (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) ||
                   (second == 0x81 && third >= 0xA6 && third <= 0xA9);
    return control ? 3 : 0;
}

bool c0_control_or_delete(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// The last normal component of the name taken as a path; none when it ends in ".." or has none.
std::string_view last_component(std::string_view path) {
    std::string_view last;
    size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        auto part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            last = part;
        start = end + 1;
    }
    return last == ".." ? std::string_view() : last;
}

void remove_old_downloads(const std::filesystem::path& folder, std::chrono::system_clock::time_point now) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return;
    for (const auto& entry : entries) {
        struct stat metadata {};
        if (::lstat(entry.path().c_str(), &metadata) != 0)
            continue;
        auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(metadata.st_mtim.tv_sec));
        if (now - modified > kept_for) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

// "<pid>-<nanoseconds>-<counter>", as make_download_folder names a download's folder.
bool is_download_folder_name(std::string_view name) {
    int numbers = 0;
    size_t start = 0;
    while (start <= name.size()) {
        auto end = name.find('-', start);
        if (end == std::string_view::npos)
            end = name.size();
        auto part = name.substr(start, end - start);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        ++numbers;
        start = end + 1;
    }
    return numbers == 3;
}

// The folder, opened without following a link, locked for as long as the descriptor lives.
Result<files::Descriptor> lock_folder(const std::filesystem::path& folder, bool wait) {
    files::Descriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor)
        return Error{files::errno_text()};
    int result;
    do
        result = ::flock(descriptor.get(), LOCK_EX | (wait ? 0 : LOCK_NB));
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return Error{files::errno_text()};
    return descriptor;
}

Result<std::filesystem::path> make_download_folder(const std::filesystem::path& parent, Downloads& downloads,
                                                   std::chrono::system_clock::time_point now) {
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    auto name = std::to_string(::getpid()) + "-" + std::to_string(nanoseconds) + "-" +
                std::to_string(downloads.next++);
    auto folder = parent / name;
    // The parent must exist and this folder must not: never reuse or merge into another download.
    if (::mkdir(folder.c_str(), 0700) != 0)
        return Error::with_cause(messages::no_folder, files::errno_text());
    return folder;
}

} // namespace

namespace {

// Cuts a name longer than a file system allows, at a character boundary, keeping its extension.
std::string shortened(std::string name) {
    if (name.size() <= max_file_name_bytes)
        return name;
    auto dot = name.rfind('.');
    std::string extension;
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= max_extension_bytes)
        extension = name.substr(dot);
    size_t keep = max_file_name_bytes - extension.size();
    // Back up over UTF-8 continuation bytes so that no character is cut in two.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return name.substr(0, keep) + extension;
}

} // namespace

std::filesystem::path attachment_folder(const Environment& environment) {
    return environment.temp_dir / "Mirovela" / "attachments";
}

Result<void> check_url(std::string_view url) {
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return Error{std::string(messages::not_http)};
    for (size_t i = 0; i < url.size(); ++i)
        if (c0_control_or_delete(url[i]) || c1_control_at(url, i))
            return Error{std::string(messages::not_http)};
    return {};
}

std::string clean_file_name(std::string_view filename) {
    auto last = last_component(filename);
    std::string cleaned;
    for (size_t i = 0; i < last.size(); ++i) {
        char c = last[i];
        if (auto length = bidirectional_control_at(last, i)) {
            i += length - 1; // dropped: it would only change the order in which the name reads
        } else if (c1_control_at(last, i)) {
            cleaned += '_';
            ++i;
        } else if (c0_control_or_delete(c) || c == '/' || c == ':' || c == '\\') {
            cleaned += '_';
        } else {
            cleaned += c;
        }
    }
    auto first = cleaned.find_first_not_of(" .");
    if (first == std::string::npos)
        return "attachment";
    auto end = cleaned.find_last_not_of(" .");
    return shortened(cleaned.substr(first, end - first + 1));
}

Result<std::string> download_and_open(const Environment& environment, Downloads& downloads,
                                      std::string_view url, std::string_view token,
                                      std::string_view filename) {
    TRY(check_url(url));
    if (token.find_first_of("\r\n") != std::string_view::npos)
        return Error{std::string(messages::bad_token)};

    // Private to this user: another user can neither read the files nor plant a link for curl.
    auto private_folder = environment.private_temp_folder("attachments");
    if (!private_folder)
        return Error::with_cause(messages::no_folder, private_folder.error().message);
    auto parent = *private_folder;
    auto now = environment.now();
    remove_old_downloads(parent, now);
    auto folder = TRY(make_download_folder(parent, downloads, now));
    auto file = folder / clean_file_name(filename);
    auto remove_folder = [&folder] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    };
    // Locked first, then marked: the start-up clean-up never sees a marked folder it could lock
    // while this download runs. The lock goes with this process; curl does not inherit it.
    auto lock = lock_folder(folder, true);
    if (!lock) {
        remove_folder();
        return Error::with_cause(messages::no_folder, lock.error().message);
    }
    auto marker = folder / in_progress_marker;
    if (auto marked = files::create_new_file(marker); !marked) {
        remove_folder();
        return Error::with_cause(messages::no_folder, marked.error().message);
    }
    // The file is made here, new and not through a link; curl then writes into it.
    if (auto created = files::create_new_file(file); !created) {
        remove_folder();
        return Error::with_cause(messages::no_folder, created.error().message);
    }

    // --globoff: the URL is used as it is, never expanded into several requests ("{a,b}", "[1-3]").
    // --proto, --proto-redir: HTTP and HTTPS only, for the first request and for every redirect.
    // A server that never answers or stalls midway ends the download instead of holding it for
    // ever.
    const auto& limits = downloads.limits;
    SpawnOptions download{
        .program = environment.curl,
        .arguments = {"--fail", "--silent", "--show-error", "--globoff", "--location", "--max-redirs", "5",
                      "--proto", "=http,https", "--proto-redir", "=http,https", "--connect-timeout",
                      std::to_string(limits.connect.count()), "--speed-limit",
                      std::to_string(limits.slowest_bytes_per_second), "--speed-time",
                      std::to_string(limits.stalled_for.count()), "--output", file.string()},
        .group = &downloads.running};
    if (!token.empty()) {
        // "@-": curl reads the header from its standard input, so the key is never an argument.
        download.arguments.insert(download.arguments.end(), {"--header", "@-"});
        download.standard_input = "Authorization: Bearer " + std::string(token) + "\n";
    }
    download.arguments.emplace_back(url);

    // Without a time limit the runner fails only when curl cannot be started.
    auto finished = run_process(download);
    if (!finished) {
        remove_folder();
        return Error::with_cause(messages::not_started, finished.error().message);
    }
    if (!finished->wait_error.empty()) {
        remove_folder();
        return Error::with_cause(messages::not_awaited, finished->wait_error);
    }
    if (!finished->input_error.empty()) {
        remove_folder();
        return Error::with_cause(messages::token_not_passed, finished->input_error);
    }
    if (!finished->succeeded()) {
        remove_folder();
        auto details = files::trimmed(finished->standard_error);
        if (details.empty())
            return Error{std::string(messages::not_downloaded)};
        return Error::with_cause(messages::not_downloaded, details);
    }

    // Finished: the file stays until the seven-day clean-up, whatever happens to this process.
    [[maybe_unused]] auto unmarked = files::remove_file(marker);
    *lock = files::Descriptor();

    // Where the desktop has no opener service, the opener runs the viewer in the foreground and
    // ends only when the user closes it (or never, for a terminal program). A quick failure still
    // means that no application took the file; one still running after the wait has started its
    // application. Its handle goes here and reaps it whenever it ends.
    auto opener = ChildProcess::spawn({.program = environment.opener, .arguments = {file.string()}});
    if (!opener)
        return Error::with_cause(messages::not_opened, opener.error().message);
    auto ended = opener->wait_for_exit(opener_wait);
    if (!ended)
        return Error::with_cause(messages::not_opened, ended.error().message);
    if (*ended && **ended != 0)
        return Error{std::string(messages::no_application)};
    return file.string();
}

void remove_abandoned_downloads(const Environment& environment) {
    auto parent = attachment_folder(environment);
    struct stat metadata {};
    // Nothing to clean when there has never been a download; a folder that fails the checks
    // (a link, another user's, open to others) is not entered.
    if (::lstat(parent.c_str(), &metadata) != 0 || !environment.private_temp_folder("attachments"))
        return;
    std::error_code error;
    std::filesystem::directory_iterator entries(parent, error);
    if (error)
        return;
    for (const auto& entry : entries) {
        auto folder = entry.path();
        if (!is_download_folder_name(folder.filename().string()))
            continue;
        if (::lstat(folder.c_str(), &metadata) != 0 || !S_ISDIR(metadata.st_mode) ||
            metadata.st_uid != ::geteuid())
            continue;
        auto marker = folder / in_progress_marker;
        if (::lstat(marker.c_str(), &metadata) != 0 || !S_ISREG(metadata.st_mode))
            continue;
        // Held by a download that is still running (in this process or another): left alone.
        auto lock = lock_folder(folder, false);
        if (!lock)
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

} // namespace mirovela::attachments
