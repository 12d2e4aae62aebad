/*
 * Turns opened URLs into desktop notices, and command-line arguments into such URLs. A URL of
 * another scheme is itself the code, while a file URL is decoded to a path whose text is the code.
 * The code goes to the acceptor, and its notice or error becomes one entry; a URL that yields no
 * code leaves none. url_from_argument percent-encodes paths so that the decoding here gives the
 * same bytes back.
 */
#include "app/open_urls.h"

#include "net/text.h"
#include "support/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovela {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::string_view> scheme_of(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return std::nullopt;
    for (char c : url.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    return url.substr(0, colon);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%41" becomes "A" (4 * 16 + 1 = 65). A cut-off or malformed escape such as "%4" or "%zz" stays
// as it is.
std::string percent_decode(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

bool small_regular_file(int fd, struct stat& metadata) {
    return ::fstat(fd, &metadata) == 0 && S_ISREG(metadata.st_mode) &&
           static_cast<std::uintmax_t>(metadata.st_size) <= max_opened_file_bytes;
}

// At most `max_opened_file_bytes` of valid UTF-8 text from a regular file; anything else (a
// folder, a device, a pipe that would never end, a larger file, binary data) is not a code.
std::optional<std::string> read_text_file(const std::string& path) {
    // First only located (O_PATH opens nothing: a device's driver or a pipe's writer never learns
    // of it), through links as a user's file may be one; only what is a small regular file is then
    // opened for reading, from that very location, and checked again.
    files::Descriptor location(::open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat located {};
    if (!location || !small_regular_file(location.get(), located))
        return std::nullopt;
    auto reopened = "/proc/self/fd/" + std::to_string(location.get());
    // O_NONBLOCK keeps the open from waiting on a pipe, and O_NOCTTY keeps a terminal from
    // becoming the controlling one. The path under /proc leads to the descriptor already held, so
    // the name is not looked up again.
    files::Descriptor file(::open(reopened.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat metadata {};
    // Equal device and inode numbers show that this is the file located above.
    if (!file || !small_regular_file(file.get(), metadata) || metadata.st_dev != located.st_dev ||
        metadata.st_ino != located.st_ino)
        return std::nullopt;
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // A signal interrupted the read before any data came, so it is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > max_opened_file_bytes) // grew while being read
            return std::nullopt;
    }
    if (!text::is_valid_utf8(text))
        return std::nullopt;
    return text;
}

} // namespace

std::optional<std::string> code_from_opened_url(std::string_view url) {
    auto scheme = scheme_of(url);
    if (!scheme || !equals_ignoring_case(*scheme, "file"))
        return std::string(url);
    std::string_view rest = url.substr(scheme->size() + 1);
    // Cut before decoding, so a "?" or "#" in a file name, written as "%3F" or "%23", survives.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        auto host = rest.substr(0, slash);
        if (!host.empty() && !equals_ignoring_case(host, "localhost"))
            return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (rest.empty())
        return std::nullopt;
    auto path = percent_decode(rest);
    // "%00" would cut the path short at the system call and name another file.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return read_text_file(path);
}

std::vector<DesktopNotice> notices_for_opened_urls(const std::vector<std::string>& urls,
                                                   const CodeAcceptor& accept) {
    std::vector<DesktopNotice> notices;
    for (const auto& url : urls) {
        auto code = code_from_opened_url(url);
        if (!code)
            continue;
        auto accepted = accept(*code);
        if (accepted)
            notices.push_back(std::move(accepted).value());
        else
            notices.push_back({"Подключение не выполнено", accepted.error().message});
    }
    return notices;
}

// A relative name such as "a:b" counts as a URL and is passed on unchanged; "./a:b" is taken as a
// file.
std::string url_from_argument(std::string_view argument, const std::filesystem::path& working_directory) {
    if (scheme_of(argument) && !argument.starts_with("/"))
        return std::string(argument);
    std::filesystem::path path(argument);
    // The working directory must be absolute, or its first component would stand where the URL has
    // its host.
    if (path.is_relative())
        path = working_directory / path;
    std::string url = "file://";
    static constexpr char digits[] = "0123456789ABCDEF";
    // Normalising works on the text alone: "/a/../b" becomes "/b" without resolving links. Bytes
    // are taken unsigned so that the shift below gives an index from 0 to 15.
    for (unsigned char c : path.lexically_normal().string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url.push_back(static_cast<char>(c));
        } else {
            // A space becomes "%20" and the byte 0xD0 becomes "%D0"; a literal "%" is encoded too,
            // so it is not mistaken for an escape later.
            url.push_back('%');
            url.push_back(digits[c >> 4]);
            url.push_back(digits[c & 15]);
        }
    }
    return url;
}

} // namespace mirovela
