/*
 * Runs commands by name through a CommandTable and checks both the answer and the thread that gave
 * it. The dispatch helper hands the table a spawner and an answer callback and gathers what they
 * saw in one record. The fixture's tests use it on the table built from a Shell; the others try a
 * hand-made table and the Arguments decoders directly. Longer error texts are mostly matched by
 * fragments, so their wording may change as long as the command, key or value stays named.
 */
#include "app/command_list.h"
#include "app/commands.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mirovela {
namespace {

struct Dispatched {
    // Stays empty until the callback has run, which tells a command that never answered from one
    // that answered with an error.
    std::optional<CommandResult> answer;
    bool ran_on_runtime = false;
};

// Dispatches through the real table; async work runs on a separate thread standing in for the runtime.
Dispatched dispatch(const CommandTable& table, std::string_view name, const Json& arguments) {
    Dispatched dispatched;
    auto caller = std::this_thread::get_id();
    std::thread::id answered_on;
    // The join makes the task finish before the spawner returns. The locals captured by reference
    // are therefore still alive while it runs, and the caller can read them afterwards without a
    // lock.
    Spawner spawn = [&](std::function<void()> task) {
        dispatched.ran_on_runtime = true;
        std::thread(std::move(task)).join();
    };
    table.dispatch(name, arguments, spawn, [&](CommandResult result) {
        answered_on = std::this_thread::get_id();
        dispatched.answer = std::move(result);
    });
    // Spawned work must answer from its own thread, and work that was not spawned from the
    // caller's. If no answer came, answered_on keeps the default id, which no running thread has,
    // so a command that neither spawned nor answered fails here too.
    EXPECT_EQ(dispatched.ran_on_runtime, answered_on != caller);
    return dispatched;
}

class ShellCommands : public ::testing::Test {
  protected:
    // Must stay above the table: members are constructed in order of declaration, and the table is
    // made from the shell.
    Shell shell;
    CommandTable table = make_command_table(shell);
};

// Names match exactly: one changed capital or an empty name is refused, and on the caller's
// thread, with nothing spawned.
TEST_F(ShellCommands, unknown_and_differently_cased_names_are_not_found) {
    for (const char* name : {"no_such_command", "Restart_private_network", "RESTART_PRIVATE_NETWORK", ""}) {
        auto dispatched = dispatch(table, name, Json::object());
        ASSERT_TRUE(dispatched.answer);
        ASSERT_FALSE(dispatched.answer->ok()) << name;
        EXPECT_NE(dispatched.answer->error().message.find("не найдена"), std::string::npos);
        EXPECT_FALSE(dispatched.ran_on_runtime);
    }
}

// The stray member in the arguments must not change the answer: the refusal is the same fixed
// text, not a decoding error.
TEST_F(ShellCommands, restart_private_network_always_refuses_on_the_desktop) {
    auto dispatched = dispatch(table, "restart_private_network", Json{{"anything", 1}});
    ASSERT_FALSE(dispatched.answer->ok());
    EXPECT_EQ(dispatched.answer->error().message, "перезапуск встроенной сети нужен только на телефоне");
    EXPECT_FALSE(dispatched.ran_on_runtime);
}

TEST_F(ShellCommands, sync_agenda_notifications_decodes_and_takes_nothing_over) {
    struct Case {
        const char* what;
        Json arguments;
        std::optional<std::string> error_mentions; // nullopt: answers []
    };
    const Json notice_object = {{"key", "k"}, {"title", "t"}, {"body", "b"}, {"at", "2026-12-15T10:00:00Z"}};
    // A notice is either an object with its four members or an array of exactly four strings, and
    // one list may mix both forms. Three or five strings are refused with their count, as in
    // "invalid length 3". The fragment in a failing row shows which check has to refuse it, so a
    // row cannot pass because of some other error.
    const std::vector<Case> cases = {
        {"empty items", {{"scope", "agenda"}, {"items", Json::array()}}, std::nullopt},
        {"object and array notices, unknown keys ignored",
         {{"scope", ""}, {"items", {notice_object, {"k", "t", "b", "at"}}}, {"extra", true}},
         std::nullopt},
        {"missing scope", {{"items", Json::array()}}, "scope"},
        {"missing items", {{"scope", "agenda"}}, "items"},
        {"scope of the wrong type", {{"scope", 3}, {"items", Json::array()}}, "expected a string"},
        {"three-string array", {{"scope", "a"}, {"items", {{"k", "t", "b"}}}}, "invalid length 3"},
        {"five-string array", {{"scope", "a"}, {"items", {{"k", "t", "b", "a", "e"}}}}, "invalid length 5"},
        {"array with a number", {{"scope", "a"}, {"items", {{"k", "t", 1, "a"}}}}, "expected a string"},
        {"object missing a member",
         {{"scope", "a"}, {"items", {{{"key", "k"}, {"title", "t"}, {"body", "b"}}}}},
         "`at`"},
        {"a notice that is a string", {{"scope", "a"}, {"items", {"notice"}}}, "ScheduledNotice"},
        {"items not an array", {{"scope", "a"}, {"items", Json::object()}}, "sequence"},
    };
    for (const auto& c : cases) {
        auto dispatched = dispatch(table, "sync_agenda_notifications", c.arguments);
        // Holds for malformed requests too: their error is answered from the spawned task, not
        // ahead of it.
        EXPECT_TRUE(dispatched.ran_on_runtime) << c.what;
        ASSERT_TRUE(dispatched.answer) << c.what;
        if (!c.error_mentions) {
            ASSERT_TRUE(dispatched.answer->ok()) << c.what << ": " << dispatched.answer->error().message;
            EXPECT_EQ(dispatched.answer->value(), Json::array()) << c.what;
        } else {
            ASSERT_FALSE(dispatched.answer->ok()) << c.what;
            const auto& message = dispatched.answer->error().message;
            EXPECT_NE(message.find(*c.error_mentions), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find("sync_agenda_notifications"), std::string::npos) << message;
        }
    }
}

TEST_F(ShellCommands, the_notification_facility_answers_from_the_table) {
    std::vector<std::pair<std::string, std::string>> shown;
    // Set after the fixture has built the table, so the command has to look the facility up in the
    // shell when it is called. A copy taken while the table was built would leave the list empty.
    shell.facilities.notify = [&](const std::string& title, const std::string& body) {
        shown.emplace_back(title, body);
    };
    struct Case {
        const char* what;
        Json arguments;
        std::optional<std::pair<std::string, std::string>> notice; // nullopt: refused
    };
    // Only the title must be text. A missing body, or one such as 5, becomes an empty string and
    // the notice is still shown, while a title of 1 refuses the whole call.
    const std::vector<Case> cases = {
        {"title and body",
         {{"options", {{"title", "Встреча"}, {"body", "в 10:00"}}}},
         {{"Встреча", "в 10:00"}}},
        {"no body", {{"options", {{"title", "Встреча"}}}}, {{"Встреча", ""}}},
        {"a body that is not text", {{"options", {{"title", "T"}, {"body", 5}}}}, {{"T", ""}}},
        {"no options", Json::object(), std::nullopt},
        {"a title that is not text", {{"options", {{"title", 1}}}}, std::nullopt},
        {"options that are not an object", {{"options", "T"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The lambda appends to the same list for all cases; without this, the second accepted
        // case would count two notices instead of one.
        shown.clear();
        auto dispatched = dispatch(table, "notification:show", c.arguments);
        ASSERT_TRUE(dispatched.answer) << c.what;
        EXPECT_FALSE(dispatched.ran_on_runtime) << c.what;
        if (c.notice) {
            ASSERT_TRUE(dispatched.answer->ok()) << c.what << ": " << dispatched.answer->error().message;
            EXPECT_EQ(dispatched.answer->value(), Json(nullptr)) << c.what;
            ASSERT_EQ(shown.size(), 1u) << c.what;
            EXPECT_EQ(shown[0], *c.notice) << c.what;
        } else {
            ASSERT_FALSE(dispatched.answer->ok()) << c.what;
            EXPECT_NE(dispatched.answer->error().message.find("options"), std::string::npos) << c.what;
            EXPECT_NE(dispatched.answer->error().message.find("notification:show"), std::string::npos)
                << c.what;
            // The arguments are checked before the facility is called, so a refused command shows
            // nothing.
            EXPECT_TRUE(shown.empty()) << c.what;
        }
    }
    EXPECT_EQ(dispatch(table, "notification:permission", Json::object()).answer->value(), Json(true));
    EXPECT_EQ(dispatch(table, "notification:request_permission", Json::object()).answer->value(),
              Json("granted"));
}

// The shell's own table registers each name once (the fixture builds it); a second command of a
// name already taken stops the build of the table, naming the command, and the first one stays.
TEST(CommandTable, a_second_command_of_the_same_name_is_a_programming_error) {
    CommandTable table;
    // The two commands differ in mode, so the last check can tell which one the table holds: Sync
    // means the first.
    table.add({"peers", CommandMode::Sync, [](const Arguments&) -> CommandResult { return Json(1); }});
    try {
        table.add({"peers", CommandMode::Async, [](const Arguments&) -> CommandResult { return Json(2); }});
        // Without this line an add that quietly ignored the duplicate would pass, because the
        // first command would still be found below.
        ADD_FAILURE() << "the duplicate was taken";
    } catch (const std::logic_error& refused) {
        EXPECT_STREQ(refused.what(), "команда peers уже зарегистрирована");
    }
    ASSERT_NE(table.find("peers"), nullptr);
    EXPECT_EQ(table.find("peers")->mode, CommandMode::Sync);
}

// Reduces a Result to its error text, so decoders of different value types fit the one Decode
// signature. Empty means that decoding succeeded.
template <typename T> std::optional<std::string> error_of(const Result<T>& result) {
    return result.ok() ? std::nullopt : std::optional(result.error().message);
}

TEST(ArgumentDecoding, names_the_command_and_key_and_adds_the_decoders_description) {
    using Decode = std::function<std::optional<std::string>(const Arguments&)>;
    Decode port = [](const Arguments& a) { return error_of(a.port("port")); };
    Decode host = [](const Arguments& a) { return error_of(a.string("host")); };
    Decode enabled = [](const Arguments& a) { return error_of(a.boolean("enabled")); };
    struct Case {
        const char* what;
        Json arguments;
        Decode decode;
        std::vector<std::string> mentions;
    };
    // Port 70000 is a whole number out of range, so the text must quote the value; for a wrong
    // type it must name the type received, such as string for "8000". Arguments that are an array
    // still give an error naming the key asked for.
    const std::vector<Case> cases = {
        {"port 70000", {{"host", "h"}, {"port", 70000}}, port, {"port", "bridge_to", "70000"}},
        {"port as a string", {{"host", "h"}, {"port", "8000"}}, port, {"port", "bridge_to", "string"}},
        {"negative port", {{"port", -1}}, port, {"port", "-1"}},
        {"fractional port", {{"port", 80.5}}, port, {"port", "number"}},
        {"missing port", {{"host", "h"}}, port, {"port", "bridge_to", "не передан"}},
        {"host as a number", {{"host", 5}}, host, {"host", "bridge_to", "number"}},
        {"host as null", {{"host", nullptr}}, host, {"host", "null"}},
        {"enabled as a string", {{"enabled", "true"}}, enabled, {"enabled", "string"}},
        {"arguments not an object", Json::array(), host, {"host"}},
    };
    for (const auto& c : cases) {
        auto message = c.decode(Arguments("bridge_to", c.arguments));
        ASSERT_TRUE(message) << c.what;
        for (const auto& mention : c.mentions)
            EXPECT_NE(message->find(mention), std::string::npos) << c.what << ": " << *message;
    }
}

TEST(ArgumentDecoding, accepts_the_edges_of_valid_input) {
    // 65535 is the largest number a 16-bit port can hold. Zero, an empty string and false are
    // values that were passed, so they must decode and not count as missing.
    Json object = {{"port", 65535}, {"zero", 0}, {"host", ""}, {"enabled", false}};
    Arguments arguments("bridge_to", object);
    EXPECT_EQ(arguments.port("port").value(), 65535);
    EXPECT_EQ(arguments.port("zero").value(), 0);
    EXPECT_EQ(arguments.string("host").value(), "");
    EXPECT_FALSE(arguments.boolean("enabled").value());
}

} // namespace
} // namespace mirovela
