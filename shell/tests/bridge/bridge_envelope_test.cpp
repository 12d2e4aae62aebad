/*
 * Feeds JSON texts to open_envelope, which yields a command name with its arguments or an error
 * holding the answer for the sender. Texts over the size or depth bound get answers of their own.
 * All other faults share one answer, so a sender cannot tell a wrong secret from broken JSON.
 * json_depth, which measures the nesting, is also checked directly.
 */
#include "platform/bridge_envelope.h"

#include <gtest/gtest.h>
#include <string>

namespace mirovela::platform {
namespace {

constexpr std::string_view secret = "0123456789abcdef";

// Wraps the inner text in arrays: nested(2) gives [[1]].
std::string nested(int depth, std::string_view inner = "1") {
    return std::string(static_cast<size_t>(depth), '[') + std::string(inner) +
           std::string(static_cast<size_t>(depth), ']');
}

TEST(BridgeEnvelope, OpensAWellFormedMessage) {
    auto opened =
        open_envelope(R"({"secret":"0123456789abcdef","name":"peers","args":{"host":"a"}})", secret);
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(opened->name, "peers");
    EXPECT_EQ(opened->arguments, Json({{"host", "a"}}));

    // Left-out arguments arrive as an empty object, not as null.
    auto without_arguments = open_envelope(R"({"secret":"0123456789abcdef","name":"peers"})", secret);
    ASSERT_TRUE(without_arguments);
    EXPECT_EQ(without_arguments->arguments, Json::object());
}

TEST(BridgeEnvelope, RefusesEveryMalformedEnvelopeWithAnAnswer) {
    struct Case {
        std::string label;
        std::string text;
        std::string_view answer;
    };
    // The wrong secrets are near misses: one differs only in the case of its last letter, another
    // has the right text plus one character. The unclosed braces are not valid JSON, yet they are
    // reported as too deep, so the depth is judged before a parser could recurse into them.
    const Case cases[] = {
        {"not JSON", "{secret", message_refused},
        {"empty text", "", message_refused},
        {"a string", R"("0123456789abcdef")", message_refused},
        {"an array", R"(["0123456789abcdef","peers"])", message_refused},
        {"null", "null", message_refused},
        {"no secret", R"({"name":"peers"})", message_refused},
        {"a number as the secret", R"({"secret":12,"name":"peers"})", message_refused},
        {"null as the secret", R"({"secret":null,"name":"peers"})", message_refused},
        {"an object as the secret", R"({"secret":{"a":1},"name":"peers"})", message_refused},
        {"a wrong secret", R"({"secret":"0123456789abcdeF","name":"peers"})", message_refused},
        {"a longer secret", R"({"secret":"0123456789abcdef0","name":"peers"})", message_refused},
        {"an empty secret", R"({"secret":"","name":"peers"})", message_refused},
        {"no name", R"({"secret":"0123456789abcdef"})", message_refused},
        {"a number as the name", R"({"secret":"0123456789abcdef","name":7})", message_refused},
        {"null as the name", R"({"secret":"0123456789abcdef","name":null})", message_refused},
        {"nesting past the bound",
         R"({"secret":"0123456789abcdef","name":"peers","args":)" + nested(3000) + "}", message_too_deep},
        {"unclosed nesting past the bound", std::string(100000, '{'), message_too_deep},
        {"a text past the size bound",
         R"({"secret":"0123456789abcdef","name":")" + std::string(max_envelope_bytes, 'a') + R"("})",
         message_too_large},
    };
    for (const auto& c : cases) {
        auto opened = open_envelope(c.text, secret);
        ASSERT_FALSE(opened) << c.label;
        EXPECT_EQ(opened.error().message, c.answer) << c.label;
    }
}

TEST(BridgeEnvelope, CountsDepthOutsideStringsOnly) {
    // Object, array, object and array open in turn, which makes four levels.
    EXPECT_EQ(json_depth(R"({"a":[1,{"b":[]}]})", 64), 4);
    // Brackets inside a string do not count, and the escaped quote does not end the string. Only
    // the outer object remains.
    EXPECT_EQ(json_depth(R"({"a":"[[[[{{{{\"[[[["})", 64), 1);
    EXPECT_EQ(json_depth(nested(max_envelope_depth), max_envelope_depth), max_envelope_depth);

    // The envelope's own object takes one level, so the arguments may use one less than the bound.
    // The bound itself is still accepted.
    auto at_the_bound =
        R"({"secret":"0123456789abcdef","name":"peers","args":)" + nested(max_envelope_depth - 1) + "}";
    EXPECT_TRUE(open_envelope(at_the_bound, secret));
}

} // namespace
} // namespace mirovela::platform
