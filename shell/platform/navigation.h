// Where the window may go. It never leaves the page's own origin: the page's own addresses are
// followed, the inline and object-URL documents of its frames too, a link the user clicked to the
// web or to mail goes to the system's opener, and everything else is refused without a word.
#pragma once

#include <string_view>

namespace mirovela::platform {

enum class NavigationKind { Frame, NewWindow };
enum class UserAction { LinkClick, None };
enum class NavigationVerdict { Follow, OpenExternally, Refuse };

// `own_prefix` is the page's own address prefix, e.g. "app://localhost/".
NavigationVerdict judge_navigation(std::string_view target, std::string_view own_prefix, NavigationKind kind,
                                   UserAction action);

// Whether a document at this address is one of the page's own, where the bridge belongs.
bool is_own_document(std::string_view uri, std::string_view own_prefix);

} // namespace mirovela::platform
