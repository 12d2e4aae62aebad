// The envelope of one bridge message, checked before anything in it is used: a page, a frame or a
// foreign script can post any text at all, and none of it may crash the shell.
#pragma once

#include "support/json.h"
#include "support/result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace mirovela::platform {

// Larger messages and deeper nesting are refused before the text is parsed, so that no copy,
// comparison or encoding of the arguments can run out of stack or memory.
inline constexpr std::size_t max_envelope_bytes = 1024 * 1024;
inline constexpr int max_envelope_depth = 64;

inline constexpr std::string_view message_refused = "сообщение отклонено";
inline constexpr std::string_view message_too_large = "сообщение отклонено: оно слишком большое";
inline constexpr std::string_view message_too_deep = "сообщение отклонено: слишком глубокая вложенность";

struct Envelope {
    std::string name;
    Json arguments; // an empty object when the message carries none
};

// Reads `{"secret": …, "name": …, "args": …}`. Anything else — not JSON, not an object, a missing
// or mistyped member, a secret other than `secret` — is refused with one of the texts above.
Result<Envelope> open_envelope(std::string_view text, std::string_view secret);

// The deepest nesting of arrays and objects in a JSON text, counted without parsing it; stops
// counting once `limit` is passed.
int json_depth(std::string_view text, int limit);

} // namespace mirovela::platform
