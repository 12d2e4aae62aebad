/*
 * Builds the escaped copy in one pass over the input, so the ampersands it inserts are never
 * escaped again.
 */
#include "platform/notification_text.h"

namespace mirovela::platform {

std::string escape_markup(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        // Quotes pass unchanged, as do multi-byte UTF-8 characters, whose bytes never equal an
        // ASCII character.
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace mirovela::platform
