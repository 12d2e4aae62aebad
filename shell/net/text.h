// Small Unicode helpers for texts that come from outside: program output, enrollment texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirovela::text {

struct CodePoint {
    char32_t value;
    std::size_t length; // bytes taken; an invalid byte is taken alone as U+FFFD
};

// The code point that starts at `offset` (which must be inside `text`).
CodePoint code_point_at(std::string_view text, std::size_t offset);
void append_code_point(std::string& out, char32_t value);

bool is_valid_utf8(std::string_view bytes);
// Every invalid sequence becomes one U+FFFD, as a lossy UTF-8 reading does.
std::string lossy_utf8(std::string_view bytes);

// Unicode White_Space.
bool is_whitespace(char32_t value);
std::string_view trim_whitespace(std::string_view text);
std::size_t find_whitespace(std::string_view text); // npos when there is none

// Lower case for the scripts a device or peer name is written in (Latin, Latin-1, Greek, Cyrillic).
char32_t lower_case(char32_t value);
std::string lower_case(std::string_view text);

} // namespace mirovela::text
