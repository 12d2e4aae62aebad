/*
 * Exercises the launch-at-login code against a temporary home folder and inspects the desktop
 * entry and the marker file it leaves there. The fixture's environment decides every path, and
 * tests alter it before a call to move the home, the configuration folder or the executable.
 * set_launch_at_login swaps the entry for the marker and back, while keep_installed restores a
 * missing or stale entry but leaves a switched-off one alone. The last test reaches the same
 * functions through the command table, with JSON arguments.
 */
#include "app/command_list.h"
#include "background/autostart_entry.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

namespace mirovela::background::autostart {
namespace {

using mirovela::testing::read_file;
using mirovela::testing::TemporaryFolder;
using mirovela::testing::write_file;

class AutostartEntry : public ::testing::Test {
  protected:
    // Creates just the home folder. The code under test has to make .config itself, and the
    // command test relies on its absence to show that nothing was written.
    AutostartEntry() {
        std::filesystem::create_directories(folder / "home");
        environment.home = folder / "home";
        environment.executable = "/opt/Mirovela/bin/mirovela";
    }

    std::filesystem::path entry() const {
        return folder / "home/.config/autostart/com.mirovela.background.desktop";
    }
    std::filesystem::path marker() const { return folder / "home/.config/Mirovela/autostart-disabled"; }

    TemporaryFolder folder;
    // googletest builds a new fixture object for each test, so a test may change this freely
    // without affecting the next one.
    Environment environment;
};

TEST_F(AutostartEntry, turning_on_writes_an_entry_that_starts_the_executable_hidden) {
    auto on = set_launch_at_login(environment, true);
    ASSERT_TRUE(on.ok()) << on.error().message;
    EXPECT_TRUE(*on);
    // Compares the whole file, so the order of the keys and the final newline are fixed too. The
    // path is quoted even though it holds no space.
    EXPECT_EQ(read_file(entry()), "[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Mirovela\n"
                                  "Comment=Почта и уведомления работают даже при закрытом окне\n"
                                  "Exec=\"/opt/Mirovela/bin/mirovela\" --background\n"
                                  "Terminal=false\n"
                                  "NoDisplay=true\n"
                                  "X-GNOME-Autostart-enabled=true\n");
}

TEST_F(AutostartEntry, the_executable_path_is_quoted_for_the_exec_line) {
    struct Case {
        const char* executable;
        const char* exec_line;
    };
    // Two layers of escaping apply. Quoting puts a backslash before $, `, " and \, then the rule
    // for string values doubles each backslash: $ ends up as \\$, and one backslash becomes four.
    // A percent sign is doubled because a single one starts a field code. The line break becomes
    // backslash and n, which keeps the value on one line.
    const Case cases[] = {
        {"/home/a b/Mirovela/mirovela", R"(Exec="/home/a b/Mirovela/mirovela" --background)"},
        {"/home/$USER/`x`/\"q\"/mirovela", R"(Exec="/home/\\$USER/\\`x\\`/\\"q\\"/mirovela" --background)"},
        {"/opt/100%/mirovela", R"(Exec="/opt/100%%/mirovela" --background)"},
        {"/opt/back\\slash/mirovela", R"(Exec="/opt/back\\\\slash/mirovela" --background)"},
        {"/opt/line\nbreak/mirovela", R"(Exec="/opt/line\nbreak/mirovela" --background)"},
    };
    for (const auto& [executable, exec_line] : cases) {
        auto text = entry_text(executable);
        // The line breaks on both sides make this match a complete line, so extra text before Exec
        // or after --background fails.
        EXPECT_NE(text.find(std::string("\n") + exec_line + "\n"), std::string::npos) << text;
    }
}

TEST_F(AutostartEntry, turning_off_twice_leaves_the_marker_and_no_entry) {
    ASSERT_TRUE(set_launch_at_login(environment, true).ok());
    // The second round finds no entry to remove and must still succeed with the same answer.
    for (int round = 0; round < 2; ++round) {
        auto off = set_launch_at_login(environment, false);
        ASSERT_TRUE(off.ok()) << off.error().message;
        EXPECT_FALSE(*off);
        EXPECT_FALSE(std::filesystem::exists(entry()));
        EXPECT_EQ(read_file(marker()), "disabled\n");
    }
    ASSERT_TRUE(*set_launch_at_login(environment, true));
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

TEST_F(AutostartEntry, upkeep_creates_removes_nothing_and_re_creates_the_entry) {
    // Nothing was turned on before this call: a home with neither entry nor marker counts as
    // wanting the entry.
    keep_installed(environment);
    ASSERT_TRUE(std::filesystem::exists(entry()));

    // Removed behind our back: created again at the next start.
    std::filesystem::remove(entry());
    keep_installed(environment);
    EXPECT_TRUE(std::filesystem::exists(entry()));

    // The application moved: the entry follows it.
    environment.executable = "/home/user/.local/bin/mirovela";
    keep_installed(environment);
    // The entry already existed before this call, so only its content can prove that it was
    // rewritten.
    EXPECT_NE(read_file(entry()).find("Exec=\"/home/user/.local/bin/mirovela\" --background\n"),
              std::string::npos);

    // Turned off by the user: the upkeep leaves it off.
    ASSERT_TRUE(set_launch_at_login(environment, false).ok());
    keep_installed(environment);
    EXPECT_FALSE(std::filesystem::exists(entry()));
}

TEST_F(AutostartEntry, the_configuration_folder_follows_xdg_config_home) {
    // The home folder stays set, so this also shows that config_home takes precedence over
    // home/.config.
    environment.config_home = folder / "config";
    ASSERT_TRUE(set_launch_at_login(environment, true).ok());
    EXPECT_TRUE(std::filesystem::exists(folder / "config/autostart/com.mirovela.background.desktop"));
    ASSERT_TRUE(set_launch_at_login(environment, false).ok());
    EXPECT_TRUE(std::filesystem::exists(folder / "config/Mirovela/autostart-disabled"));
}

TEST_F(AutostartEntry, failures_are_reported_with_their_messages) {
    for (const char* executable : {"", "/work/mirovela/build/debug/shell/mirovela"}) {
        environment.executable = executable;
        auto not_installed = set_launch_at_login(environment, true);
        ASSERT_FALSE(not_installed.ok()) << executable;
        EXPECT_EQ(not_installed.error().message, "Автозапуск доступен в установленном приложении");
        // keep_installed hands back no result to check here, so the missing entry is the evidence
        // that it refused too.
        keep_installed(environment);
        EXPECT_FALSE(std::filesystem::exists(entry()));
    }

    environment.executable = "/opt/Mirovela/bin/mirovela";
    // A plain file in place of the folder blocks the write even for root, which withdrawn
    // permissions would not do.
    write_file(folder / "home/.config/autostart", "a file where the folder belongs");
    auto blocked = set_launch_at_login(environment, true);
    ASSERT_FALSE(blocked.ok());
    EXPECT_FALSE(blocked.error().message.empty());

    environment.home.reset();
    // The braces run all three calls, in order, before the first result is checked.
    for (auto result : {launch_at_login_enabled(environment), set_launch_at_login(environment, true),
                        set_launch_at_login(environment, false)}) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "Не найдена домашняя папка");
    }
}

TEST_F(AutostartEntry, the_commands_decode_their_arguments_before_touching_anything) {
    Shell shell;
    shell.environment = environment;
    auto table = make_command_table(shell);
    std::optional<CommandResult> answer;
    auto run = [&](std::string_view name, const Json& arguments) {
        // The task runs at once on this thread, so the answer is set when dispatch returns. A
        // deferred task would leave the optional empty at the dereference below.
        table.dispatch(
            name, arguments, [](std::function<void()> task) { task(); },
            [&](CommandResult result) { answer = std::move(result); });
        return *answer;
    };
    auto missing = run("set_launch_at_login", Json::object());
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("enabled"), std::string::npos);
    // The text "true" is not converted to a boolean.
    auto wrong = run("set_launch_at_login", {{"enabled", "true"}});
    ASSERT_FALSE(wrong.ok());
    EXPECT_FALSE(std::filesystem::exists(folder / "home/.config"));

    auto on = run("set_launch_at_login", {{"enabled", true}});
    ASSERT_TRUE(on.ok()) << on.error().message;
    EXPECT_EQ(*on, Json(true));
    // The queries read the state left by the command before them, so the order of these four calls
    // matters.
    EXPECT_EQ(*run("launch_at_login_enabled", Json::object()), Json(true));
    EXPECT_EQ(*run("set_launch_at_login", {{"enabled", false}}), Json(false));
    EXPECT_EQ(*run("launch_at_login_enabled", Json::object()), Json(false));
}

} // namespace
} // namespace mirovela::background::autostart
