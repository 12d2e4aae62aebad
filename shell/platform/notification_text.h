// Notification texts are plain text. The freedesktop notification service reads a body as markup
// when it says it can ("body-markup"); there a letter's subject such as `<a href=…>` would become a
// live link, so the body's markup characters are escaped for it.
#pragma once

#include <string>
#include <string_view>

namespace mirovela::platform {

// "&", "<" and ">" written as entities: the text reads the same once the service has parsed it.
std::string escape_markup(std::string_view text);

} // namespace mirovela::platform
