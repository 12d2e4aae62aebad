#include "app/open_urls.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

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

std::optional<std::string> read_text_file(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return contents.str();
}

} // namespace

std::optional<std::string> code_from_opened_url(std::string_view url) {
    auto scheme = scheme_of(url);
    if (!scheme || !equals_ignoring_case(*scheme, "file"))
        return std::string(url);
    std::string_view rest = url.substr(scheme->size() + 1);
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
    return read_text_file(percent_decode(rest));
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

std::string url_from_argument(std::string_view argument, const std::filesystem::path& working_directory) {
    if (scheme_of(argument) && !argument.starts_with("/"))
        return std::string(argument);
    std::filesystem::path path(argument);
    if (path.is_relative())
        path = working_directory / path;
    std::string url = "file://";
    static constexpr char digits[] = "0123456789ABCDEF";
    for (unsigned char c : path.lexically_normal().string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(digits[c >> 4]);
            url.push_back(digits[c & 15]);
        }
    }
    return url;
}

} // namespace mirovela
