/*
 * Checks SemanticVersion against fixed texts: the order of releases and pre-releases, equality,
 * the text given back, and the malformed input that parse() must refuse.
 */
#include "updates/semantic_version.h"

#include <gtest/gtest.h>

namespace mirovela::updates {
namespace {

SemanticVersion version(const char* text) {
    auto parsed = SemanticVersion::parse(text);
    EXPECT_TRUE(parsed) << text;
    // A text that fails to parse is reported, and the comparison goes on with a default version
    // instead of reading an empty result.
    return parsed.value_or(SemanticVersion{});
}

TEST(SemanticVersion, orders_releases_and_pre_releases_by_precedence) {
    const char* ascending[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                               "1.0.0",      "1.0.1",        "1.2.0",         "1.10.0",
                               "2.0.0-0",    "2.0.0"};
    // Only neighbours are compared, so the list must stay in ascending order. It includes 1.2.0
    // before 1.10.0, which comparing as text would reverse.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i)
        EXPECT_LT(version(ascending[i]), version(ascending[i + 1]))
            << ascending[i] << " < " << ascending[i + 1];
    EXPECT_EQ(version("1.2.3+build.7"), version("1.2.3"));
    EXPECT_EQ(version("v1.2.3"), version("1.2.3"));
    EXPECT_EQ(version("1.2.3-rc.1+exp.sha.5114f85").text(), "1.2.3-rc.1+exp.sha.5114f85");
}

TEST(SemanticVersion, refuses_texts_that_are_not_semantic_versions) {
    for (const char* text :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
          "a.b.c", "1.2.3 ", "-1.2.3", "1.2.3-ü", "99999999999999999999.0.0"})
        EXPECT_FALSE(SemanticVersion::parse(text)) << '"' << text << '"';
}

} // namespace
} // namespace mirovela::updates
