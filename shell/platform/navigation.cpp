#include "platform/navigation.h"

#include <string>

namespace mirovela::platform {

namespace {

bool leaves_for_the_opener(std::string_view target) {
    return target.starts_with("http://") || target.starts_with("https://") || target.starts_with("mailto:");
}

// Documents that only a frame of the page shows: a letter's inline document and an attachment's
// object URL made by the page itself.
bool frame_document_of(std::string_view target, std::string_view own_prefix) {
    if (target == "about:srcdoc")
        return true;
    if (!target.starts_with("blob:"))
        return false;
    return target.substr(5).starts_with(own_prefix);
}

} // namespace

bool is_own_document(std::string_view uri, std::string_view own_prefix) {
    return uri.starts_with(own_prefix);
}

NavigationVerdict judge_navigation(std::string_view target, std::string_view own_prefix, NavigationKind kind,
                                   UserAction action) {
    if (action == UserAction::LinkClick && leaves_for_the_opener(target))
        return NavigationVerdict::OpenExternally;
    if (kind == NavigationKind::Frame &&
        (is_own_document(target, own_prefix) || frame_document_of(target, own_prefix)))
        return NavigationVerdict::Follow;
    return NavigationVerdict::Refuse;
}

} // namespace mirovela::platform
