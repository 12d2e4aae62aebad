/*
 * Parses, prints and orders semantic versions. Parsing peels the text from the outside in: a
 * leading "v", the build part after the first plus, the pre-release part after the first dash,
 * then exactly three numbers. Comparison relies on the parser having refused leading zeros, since
 * it ranks numeric identifiers by length before looking at their digits.
 */
#include "updates/semantic_version.h"

#include <algorithm>
#include <tuple>

namespace mirovela::updates {

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty text is refused, which is how "1.0.0-" and "1.0.0-a..b" fail: split returns an empty part
// for them.
bool identifier_characters(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Gives back at least one part, even for empty text, and keeps empty parts between neighbouring
// separators. The views point into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        auto end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of
// 18446744073709551615, so the loop cannot overflow.
std::optional<std::uint64_t> number(std::string_view text) {
    // No leading zeros, and small enough to hold.
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0') || text.size() > 19)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

// Numeric identifiers stay strings and may have any length. Without leading zeros the longer one
// is the larger: "9" against "10" compares lengths 1 and 2, where a plain text comparison would
// put "10" first.
std::strong_ordering compare_identifiers(const std::string& left, const std::string& right) {
    bool left_numeric = all_digits(left), right_numeric = all_digits(right);
    if (left_numeric && right_numeric) {
        if (left.size() != right.size())
            return left.size() <=> right.size();
        return left.compare(right) <=> 0;
    }
    if (left_numeric != right_numeric)
        return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return left.compare(right) <=> 0;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    if (text.starts_with('v'))
        text.remove_prefix(1);
    SemanticVersion version;
    // The build part goes first because it may contain dashes: in "1.0.0+a-b" the dash does not
    // start a pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        auto build = text.substr(plus + 1);
        for (auto part : split(build, '.'))
            if (!identifier_characters(part))
                return std::nullopt;
        version.build = std::string(build);
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto part : split(text.substr(dash + 1), '.')) {
            if (!identifier_characters(part) || (all_digits(part) && part.size() > 1 && part[0] == '0'))
                return std::nullopt;
            version.prerelease.emplace_back(part);
        }
        text = text.substr(0, dash);
    }
    auto numbers = split(text, '.');
    if (numbers.size() != 3)
        return std::nullopt;
    auto major = number(numbers[0]), minor = number(numbers[1]), patch = number(numbers[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

// The leading "v" is not stored, so "v1.2.3-rc.1+5" comes back as "1.2.3-rc.1+5".
std::string SemanticVersion::text() const {
    auto text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (size_t i = 0; i < prerelease.size(); ++i)
        text += (i == 0 ? "-" : ".") + prerelease[i];
    if (!build.empty())
        text += "+" + build;
    return text;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
    if (auto order = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
        order != 0)
        return order;
    // When the three numbers are equal, 1.0.0 ranks above 1.0.0-rc.1.
    if (prerelease.empty() != other.prerelease.empty())
        return prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    for (size_t i = 0; i < prerelease.size() && i < other.prerelease.size(); ++i)
        if (auto order = compare_identifiers(prerelease[i], other.prerelease[i]); order != 0)
            return order;
    // All shared identifiers are equal here, so the longer list wins: 1.0.0-rc is below
    // 1.0.0-rc.1.
    return prerelease.size() <=> other.prerelease.size();
}

} // namespace mirovela::updates
