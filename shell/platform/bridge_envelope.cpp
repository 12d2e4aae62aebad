/*
 * Turns the raw text of a message into a name and its arguments, or into a refusal. The size check
 * and the linear depth scan run before the parser, so their limits bound the work it can be given.
 * The secret is compared before the name is looked at, and the arguments are moved out last.
 */
#include "platform/bridge_envelope.h"

namespace mirovela::platform {

namespace {

// Compares without stopping at the first difference, so the time taken tells nothing about how
// much of a guess was right.
bool same_secret(std::string_view given, std::string_view secret) {
    // The loop indexes both views, so their sizes must agree. An empty secret matches nothing;
    // without that test an empty given value would pass through zero rounds as equal.
    if (given.size() != secret.size() || secret.empty())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

Error refused(std::string_view text) {
    return Error{std::string(text)};
}

} // namespace

// Brackets inside strings do not count, so {"a":"[["} has depth 1. Whether brackets pair up by
// kind is left to the parser.
int json_depth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // deepest changes only on a new maximum, and the scan stops at the first one past the
            // limit: with 64, the 65th open bracket returns 65.
            if (++depth > deepest && (deepest = depth) > limit)
                return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Stray closing brackets must not take the depth below zero, or they would hide the
            // same number of later openings.
            --depth;
        }
    }
    return deepest;
}

Result<Envelope> open_envelope(std::string_view text, std::string_view secret) {
    if (text.size() > max_envelope_bytes)
        return refused(message_too_large);
    if (json_depth(text, max_envelope_depth) > max_envelope_depth)
        return refused(message_too_deep);
    // The parser keeps its own stack on the heap and reports bad input as a discarded value.
    Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    // A discarded value is not an object either, so malformed JSON is also refused here.
    if (!message.is_object())
        return refused(message_refused);
    auto given = message.find("secret");
    if (given == message.end() || !given->is_string() ||
        !same_secret(given->get_ref<const std::string&>(), secret))
        return refused(message_refused);
    auto name = message.find("name");
    if (name == message.end() || !name->is_string())
        return refused(message_refused);
    Envelope envelope{.name = std::move(name->get_ref<std::string&>()), .arguments = Json::object()};
    // The arguments keep whatever JSON type they have, null included; the empty object remains
    // only when the key is absent.
    if (auto arguments = message.find("args"); arguments != message.end())
        envelope.arguments = std::move(*arguments);
    return envelope;
}

} // namespace mirovela::platform
