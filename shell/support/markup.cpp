/*
 * Escapes in a single pass over the input, so the ampersand of an entity just written is not
 * escaped again, while one already in the text is; the bytes of other UTF-8 characters pass
 * through unchanged.
 */
#include "support/markup.h"

namespace mirovela {

std::string escape_markup(std::string_view text, Quotes quotes) {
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
        case '"':
            escaped += quotes == Quotes::Escaped ? "&quot;" : "\"";
            break;
        case '\'':
            escaped += quotes == Quotes::Escaped ? "&apos;" : "'";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace mirovela
