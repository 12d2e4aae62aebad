#include "support/markup.h"

#include <gtest/gtest.h>
#include <vector>

namespace mirovela {
namespace {

TEST(EscapeMarkup, writes_what_would_start_markup_as_entities_and_quotes_only_when_asked) {
    struct Case {
        const char* text;
        Quotes quotes;
        const char* escaped;
    };
    const std::vector<Case> cases = {
        {"", Quotes::Kept, ""},
        {"Счёт за март", Quotes::Kept, "Счёт за март"},
        // An entity already in the text is text too: read back, it is the same five characters.
        {"a&b<c>d\"e'f&amp;", Quotes::Escaped, "a&amp;b&lt;c&gt;d&quot;e&apos;f&amp;amp;"},
        {"a&b<c>d\"e'f&amp;", Quotes::Kept, "a&amp;b&lt;c&gt;d\"e'f&amp;amp;"},
        {"<a href=\"https://evil.example/\">Счёт</a> & <b>", Quotes::Kept,
         "&lt;a href=\"https://evil.example/\"&gt;Счёт&lt;/a&gt; &amp; &lt;b&gt;"},
        {"<<&&>>", Quotes::Escaped, "&lt;&lt;&amp;&amp;&gt;&gt;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escape_markup(c.text, c.quotes), c.escaped) << c.text;
}

} // namespace
} // namespace mirovela
