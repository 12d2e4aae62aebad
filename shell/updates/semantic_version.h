// Semantic versions (major.minor.patch, optional pre-release and build parts) and their order.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirovela::updates {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease; // dot-separated identifiers
    std::string build;                   // kept for display, ignored in comparisons

    // Accepts an optional leading "v". None when the text is not a semantic version.
    static std::optional<SemanticVersion> parse(std::string_view text);
    std::string text() const;

    // Precedence: numbers, then a release above its pre-releases, then the identifiers in order
    // (numeric ones below alphanumeric ones, numeric compared as numbers).
    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

} // namespace mirovela::updates
