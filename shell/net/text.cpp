/*
 * Decodes, checks, repairs, trims and lower-cases UTF-8 text without keeping any state. The walks
 * over a text all rest on code_point_at, which returns a value and the number of bytes it took. A
 * failed decode is U+FFFD with length 1, while a real U+FFFD in the text takes three bytes, so the
 * length tells the two apart. The length is at least 1, which lets each loop add it to its offset
 * and be sure to end.
 */
#include "net/text.h"

namespace mirovela::text {

namespace {

constexpr char32_t replacement_character = 0xFFFD;

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

CodePoint code_point_at(std::string_view text, std::size_t offset) {
    // char may be signed, so bytes are made unsigned before they are compared with values such as
    // 0x80.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    std::size_t left = text.size() - offset;
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so none of
    // them counts as a lead. For D0 96 the lead leaves 0x10, and the next byte makes it (0x10 <<
    // 6) | 0x16 = 0x416.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {replacement_character, 1};
    }
    // Must come before the loop, which reads the following bytes with no bounds check of its own.
    if (left < length)
        return {replacement_character, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if (!is_continuation(byte(i)))
            return {replacement_character, 1};
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // Bytes of the right shape can still be invalid: E0 80 80 yields 0, below the three-byte
    // minimum of 0x800, and ED A0 80 yields the surrogate U+D800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {replacement_character, 1};
    return {value, length};
}

// Expects a code point that UTF-8 can carry, which decoded values and the constants used here are.
// The size of the value picks the number of bytes: 0x416 becomes D0 96.
void append_code_point(std::string& out, char32_t value) {
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        auto point = code_point_at(bytes, i);
        if (point.value == replacement_character && point.length == 1 &&
            static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
        i += point.length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        auto point = code_point_at(bytes, i);
        if (point.length == 1 && static_cast<unsigned char>(bytes[i]) >= 0x80) {
            // One replacement for the longest prefix of a valid sequence, as lossy readers do.
            std::size_t skip = 1;
            unsigned char lead = static_cast<unsigned char>(bytes[i]);
            // The length promised by the lead limits how many continuation bytes one replacement
            // may cover. E2 82 41 stops at skip 2, giving one U+FFFD and then the letter A.
            std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
            while (skip < expected && i + skip < bytes.size() &&
                   is_continuation(static_cast<unsigned char>(bytes[i + skip])))
                ++skip;
            if (expected > 1 && skip > 1) {
                // Second bytes that can never follow this lead end the sequence early.
                unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
                // In ED A0 80 both later bytes are continuations, but A0 cannot follow ED, so skip
                // falls back to 1 and the three bytes give three replacements.
                bool second_ok =
                    !((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
                      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F) || lead > 0xF4);
                if (!second_ok)
                    skip = 1;
            }
            append_code_point(out, replacement_character);
            i += skip;
            continue;
        }
        out.append(bytes.substr(i, point.length));
        i += point.length;
    }
    return out;
}

bool is_whitespace(char32_t value) {
    return (value >= 0x09 && value <= 0x0D) || value == 0x20 || value == 0x85 || value == 0xA0 ||
           value == 0x1680 || (value >= 0x2000 && value <= 0x200A) || value == 0x2028 || value == 0x2029 ||
           value == 0x202F || value == 0x205F || value == 0x3000;
}

// The result is a byte offset. A stray byte 85 or A0 decodes to U+FFFD, so it is not mistaken for
// the white space with that number.
std::size_t find_whitespace(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto point = code_point_at(text, i);
        if (is_whitespace(point.value))
            return i;
        i += point.length;
    }
    return std::string_view::npos;
}

std::string_view trim_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto point = code_point_at(text, begin);
        if (!is_whitespace(point.value))
            break;
        begin += point.length;
    }
    // Code points are decoded from their first byte, so the end is found going forward: it moves
    // past each non-blank and inner blanks stay. " a b " has begin 1 and end 4; a text of blanks
    // alone gives an empty view.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        auto point = code_point_at(text, i);
        i += point.length;
        if (!is_whitespace(point.value))
            end = i;
    }
    return text.substr(begin, end - begin);
}

// U+0130 comes back unchanged, because its lower case is two code points; the overload for whole
// texts handles it.
char32_t lower_case(char32_t value) {
    if (value >= 'A' && value <= 'Z')
        return value + 32;
    if ((value >= 0xC0 && value <= 0xDE && value != 0xD7))
        return value + 32;
    if (value >= 0x391 && value <= 0x3AB && value != 0x3A2)
        return value + 32;
    if (value >= 0x410 && value <= 0x42F)
        return value + 32;
    // These capitals lie 80 below their small letters, not 32: U+0401 becomes U+0451.
    if (value >= 0x400 && value <= 0x40F)
        return value + 80;
    if (value == 0x212A) // KELVIN SIGN
        return 'k';
    return value;
}

// The result can differ in length from the input, so byte offsets do not carry over: U+0130 grows
// from two bytes to three, and the KELVIN SIGN shrinks from three to one.
std::string lower_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto point = code_point_at(text, i);
        if (point.value == 0x130) { // capital I with dot above lowers to "i" and a combining dot
            out.push_back('i');
            append_code_point(out, 0x307);
        } else if (point.value == replacement_character && point.length == 1) {
            out.append(text.substr(i, 1)); // keep bytes that are not UTF-8 as they are
        } else {
            append_code_point(out, lower_case(point.value));
        }
        i += point.length;
    }
    return out;
}

} // namespace mirovela::text
