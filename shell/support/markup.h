// Text placed inside XML or a markup read like it (a property list, a notification body that the
// desktop's service parses): the characters that would start markup are written as entities, so
// the text reads the same once parsed and never becomes markup.
#pragma once

#include <string>
#include <string_view>

namespace mirovela {

// Quotes matter only inside attribute values; text content keeps them as written.
enum class Quotes { Kept, Escaped };

// "&", "<" and ">" as entities, and with Quotes::Escaped also '"' and "'".
std::string escape_markup(std::string_view text, Quotes quotes = Quotes::Kept);

} // namespace mirovela
