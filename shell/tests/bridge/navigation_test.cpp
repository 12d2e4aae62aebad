/*
 * Checks the verdicts of judge_navigation and is_own_document against the page's own origin. A
 * navigation is judged by its target, by whether it wants a new window and by whether the user
 * clicked a link. It is then followed in place, handed to the system or refused.
 */
#include "platform/navigation.h"

#include <gtest/gtest.h>
#include <string>

namespace mirovela::platform {
namespace {

constexpr std::string_view own = "app://localhost/";

TEST(Navigation, OnlyALinkTheUserClickedLeavesTheOrigin) {
    using enum NavigationVerdict;
    struct Case {
        std::string target;
        NavigationKind kind;
        UserAction action;
        NavigationVerdict verdict;
    };
    // Web and mail targets appear both with and without a click, and the click alone turns refusal
    // into opening outside. Otherwise a page could send data away in an address, as in the row
    // with field=secret. A blob is judged by the origin inside it. The page's own address is
    // refused for a new window even when clicked, and about:srcdoc passes where about:blank does
    // not.
    const Case cases[] = {
        // The page's own documents, in the window or a frame.
        {"app://localhost/mail", NavigationKind::Frame, UserAction::None, Follow},
        {"app://localhost/index.html", NavigationKind::Frame, UserAction::LinkClick, Follow},
        {"about:srcdoc", NavigationKind::Frame, UserAction::None, Follow},
        {"blob:app://localhost/5b1c", NavigationKind::Frame, UserAction::None, Follow},
        // Links the user clicked, in place or for a new window.
        {"https://example.org/a?b=1", NavigationKind::Frame, UserAction::LinkClick, OpenExternally},
        {"http://example.org/", NavigationKind::NewWindow, UserAction::LinkClick, OpenExternally},
        {"mailto:ivan@example.org", NavigationKind::Frame, UserAction::LinkClick, OpenExternally},
        // What a page or a letter does by itself: a frame's address, location.href, a refresh,
        // a form, window.open.
        {"https://example.org/?field=secret", NavigationKind::Frame, UserAction::None, Refuse},
        {"http://example.org/", NavigationKind::NewWindow, UserAction::None, Refuse},
        {"mailto:ivan@example.org", NavigationKind::Frame, UserAction::None, Refuse},
        // Other schemes and other documents, clicked or not.
        {"about:blank", NavigationKind::Frame, UserAction::None, Refuse},
        {"about:blank", NavigationKind::Frame, UserAction::LinkClick, Refuse},
        {"file:///etc/passwd", NavigationKind::Frame, UserAction::LinkClick, Refuse},
        {"data:text/html,<p>x</p>", NavigationKind::Frame, UserAction::None, Refuse},
        {"blob:https://example.org/5b1c", NavigationKind::Frame, UserAction::None, Refuse},
        {"javascript:alert(1)", NavigationKind::Frame, UserAction::LinkClick, Refuse},
        {"mirovela://enroll?x", NavigationKind::Frame, UserAction::LinkClick, Refuse},
        {"app://localhost.example.org/", NavigationKind::Frame, UserAction::None, Refuse},
        {"app://localhost/", NavigationKind::NewWindow, UserAction::LinkClick, Refuse},
        {"", NavigationKind::Frame, UserAction::None, Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judge_navigation(c.target, own, c.kind, c.action), c.verdict) << c.target;
}

// This test is narrower than the one for navigation: a blob of the own origin may be shown in a
// frame, but it does not count as an own document here.
TEST(Navigation, TheBridgeBelongsOnlyToThePagesOwnDocuments) {
    EXPECT_TRUE(is_own_document("app://localhost/index.html", own));
    for (std::string_view other :
         {"about:blank", "blob:app://localhost/1", "app://localhost.evil/", "app:/localhost/"})
        EXPECT_FALSE(is_own_document(other, own)) << other;
}

} // namespace
} // namespace mirovela::platform
