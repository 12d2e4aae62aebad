/*
 * Runs the launch agent code against a temporary home folder and a fake launchctl, so the login
 * session of the machine is left alone. The fake logs the arguments of each run and remembers what
 * is loaded, which lets tests compare exact command sequences. The outcome shows in three places:
 * the property list, the marker file and the call log. Turning on goes through all of them,
 * turning off leaves the marker, and keep_installed repairs whatever is missing unless the marker
 * forbids it.
 */
#include "background/launch_agent.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace mirovela::background::launch_agent {
namespace {

using mirovela::testing::read_file;
using mirovela::testing::TemporaryFolder;
using mirovela::testing::write_file;

class LaunchAgent : public ::testing::Test {
  protected:
    LaunchAgent() {
        std::filesystem::create_directories(folder / "home");
        environment.home = folder / "home";
        environment.launchctl = folder.install_fake("launchctl");
        // The bundle is three levels above the executable, and its path is what the agent starts.
        // Nothing here exists on disk, so the tests work on the path alone.
        environment.executable = folder / "Downloads" / "Mirovela.app" / "Contents" / "MacOS" / "mirovela";
        // Only the path is set. As long as no folder exists there, the bundle around the
        // executable is used.
        environment.applications_copy = folder / "Applications" / "Mirovela.app";
    }

    std::filesystem::path agent() const {
        return folder / "home/Library/LaunchAgents/com.mirovela.background.plist";
    }
    std::filesystem::path marker() const {
        return folder / "home/Library/Application Support/Mirovela/autostart-disabled";
    }
    // The test process created the home folder and so owns it, which makes its user id the
    // expected one. For user 501 this gives gui/501.
    std::string domain() const { return "gui/" + std::to_string(::getuid()); }
    // A log that was removed or never written has to read as empty text, because tests compare it
    // with "" to show that launchctl was not run.
    std::string calls() const { return read_file(folder / "launchctl.calls"); }
    void forget_calls() const { std::filesystem::remove(folder / "launchctl.calls"); }

    TemporaryFolder folder;
    Environment environment;
};

TEST_F(LaunchAgent, turning_on_writes_the_agent_and_registers_it_in_order) {
    auto on = set_launch_at_login(environment, true);
    ASSERT_TRUE(on.ok()) << on.error().message;
    EXPECT_TRUE(*on);

    auto bundle = (folder / "Downloads" / "Mirovela.app").string();
    // The agent starts the bundle through open instead of running the executable. The -g option
    // keeps the application in the background, and what follows --args is passed on to it.
    EXPECT_EQ(
        read_file(agent()),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "  <key>Label</key><string>com.mirovela.background</string>\n"
        "  <key>ProgramArguments</key><array><string>/usr/bin/open</string><string>-g</string><string>" +
            bundle +
            "</string><string>--args</string><string>--background</string></array>\n"
            "  <key>RunAtLoad</key><true/>\n"
            "  <key>ProcessType</key><string>Interactive</string>\n"
            "  <key>LimitLoadToSessionType</key><string>Aqua</string>\n"
            "</dict>\n"
            "</plist>\n");
    auto target = domain() + "/com.mirovela.background";
    // bootout clears an earlier registration, bootstrap loads the property list, enable lifts a
    // disabled state and print asks whether the service is there now. Nothing was loaded before
    // this first bootout, so its outcome must not stop the sequence.
    EXPECT_EQ(calls(), "bootout " + target + "\nbootstrap " + domain() + " " + agent().string() +
                           "\nenable " + target + "\nprint " + target + "\n");
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

TEST_F(LaunchAgent, turning_on_while_loaded_boots_the_old_registration_out_first) {
    ASSERT_TRUE(set_launch_at_login(environment, true).ok());
    // Drops the lines of the first registration, so that the check at the end sees the second one
    // from its start.
    forget_calls();
    auto again = set_launch_at_login(environment, true);
    ASSERT_TRUE(again.ok()) << again.error().message; // the stand-in refuses a second bootstrap
    EXPECT_TRUE(*again);
    EXPECT_TRUE(calls().starts_with("bootout " + domain() + "/com.mirovela.background\nbootstrap "));
}

TEST_F(LaunchAgent, refuses_to_register_an_application_that_is_not_installed) {
    struct Case {
        const char* executable;
        std::string_view message;
    };
    // Disk images and translocated copies live on temporary mounts, and an agent pointing there
    // would find nothing after the mount is gone. A path outside a bundle, or no path, gets the
    // other message, since moving it would not help.
    const Case cases[] = {
        {"/Volumes/Mirovela/Mirovela.app/Contents/MacOS/mirovela", messages::move_to_applications},
        {"/private/var/folders/x/T/AppTranslocation/1A2B/d/Mirovela.app/Contents/MacOS/mirovela",
         messages::move_to_applications},
        {"/usr/local/bin/mirovela", messages::not_installed},
        {"", messages::not_installed},
    };
    for (const auto& [executable, message] : cases) {
        environment.executable = executable;
        auto on = set_launch_at_login(environment, true);
        ASSERT_FALSE(on.ok()) << executable;
        EXPECT_EQ(on.error().message, message);
        EXPECT_FALSE(std::filesystem::exists(agent()));
        // After a refusal the query still succeeds and answers false. Without a property list it
        // does so without running launchctl, as the empty log after the loop confirms.
        auto enabled = launch_at_login_enabled(environment);
        ASSERT_TRUE(enabled.ok());
        EXPECT_FALSE(*enabled);
    }
    EXPECT_EQ(calls(), "");
}

TEST_F(LaunchAgent, a_copy_in_applications_is_the_one_started) {
    // An empty folder is enough to be chosen. The executable below is one that the test above sees
    // refused, and only this folder makes the difference.
    std::filesystem::create_directories(environment.applications_copy);
    environment.executable = "/Volumes/Mirovela/Mirovela.app/Contents/MacOS/mirovela";
    ASSERT_TRUE(set_launch_at_login(environment, true).ok());
    EXPECT_NE(read_file(agent()).find("<string>" + environment.applications_copy.string() + "</string>"),
              std::string::npos);
}

TEST_F(LaunchAgent, the_application_path_is_written_escaped) {
    // An unescaped & or < would make the property list malformed XML. Only the text in the file is
    // escaped; the path itself keeps its characters.
    environment.executable =
        folder / "Tom & Jerry's <apps>" / "Mirovela.app" / "Contents" / "MacOS" / "mirovela";
    ASSERT_TRUE(set_launch_at_login(environment, true).ok());
    auto expected = (folder / "Tom &amp; Jerry&apos;s &lt;apps&gt;" / "Mirovela.app").string();
    EXPECT_NE(read_file(agent()).find("<string>" + expected + "</string>"), std::string::npos);
}

TEST_F(LaunchAgent, turning_off_twice_answers_false_both_times) {
    ASSERT_TRUE(set_launch_at_login(environment, true).ok());
    // In the second round there is neither a property list nor a registration left, and that must
    // not count as a failure.
    for (int round = 0; round < 2; ++round) {
        auto off = set_launch_at_login(environment, false);
        ASSERT_TRUE(off.ok()) << off.error().message;
        EXPECT_FALSE(*off);
        EXPECT_FALSE(std::filesystem::exists(agent()));
        EXPECT_EQ(read_file(marker()), "disabled\n");
    }
    // Turning on again removes the marker.
    ASSERT_TRUE(set_launch_at_login(environment, true).ok());
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

TEST_F(LaunchAgent, a_refused_bootstrap_reports_launchctl_s_explanation) {
    // This file makes the fake refuse bootstrap with the given text. The leading spaces and the
    // line break are there to show that the explanation is trimmed before it is joined to the
    // message.
    write_file(folder / "bootstrap-error", "  Bootstrap failed: 5: Input/output error\n");
    auto on = set_launch_at_login(environment, true);
    ASSERT_FALSE(on.ok());
    EXPECT_EQ(on.error().message,
              "macOS не зарегистрировала автозапуск: Bootstrap failed: 5: Input/output error");
    // Nothing is rolled back: the property list stays written.
    EXPECT_TRUE(std::filesystem::exists(agent()));
}

TEST_F(LaunchAgent, a_missing_launchctl_is_reported) {
    environment.launchctl = folder / "no-such-launchctl";
    auto on = set_launch_at_login(environment, true);
    ASSERT_FALSE(on.ok());
    EXPECT_TRUE(on.error().message.starts_with("Не удалось запустить launchctl: ")) << on.error().message;
    // Without the property list the query would answer false and never get as far as launchctl.
    auto enabled = launch_at_login_enabled(environment); // the property list exists now
    ASSERT_FALSE(enabled.ok());
    EXPECT_TRUE(enabled.error().message.starts_with("Не удалось запустить launchctl: "));
}

TEST_F(LaunchAgent, without_home_both_commands_fail) {
    environment.home.reset();
    for (auto result : {launch_at_login_enabled(environment), set_launch_at_login(environment, true),
                        set_launch_at_login(environment, false)}) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "Не найдена домашняя папка");
    }
    // The home folder is checked before anything is run, even when turning off.
    EXPECT_EQ(calls(), "");
}

TEST_F(LaunchAgent, the_domain_belongs_to_the_home_folder_s_owner) {
    auto found = launch_domain(environment);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found, domain());
    // The user id comes from looking up the folder, so a missing folder fails here instead of
    // falling back to the id of the process.
    environment.home = folder / "missing";
    auto missing = launch_domain(environment);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().message.starts_with("Не удалось определить пользователя: "));
}

TEST_F(LaunchAgent, upkeep_installs_a_fresh_or_dropped_agent_and_respects_the_marker) {
    keep_installed(environment);
    EXPECT_TRUE(*launch_at_login_enabled(environment));

    // Loaded and ours: only asked about.
    forget_calls();
    keep_installed(environment);
    // A single query and no new registration: upkeep leaves a working agent running undisturbed.
    EXPECT_EQ(calls(), "print " + domain() + "/com.mirovela.background\n");

    // Dropped by the system: registered again.
    std::filesystem::remove_all(folder / "launchd");
    keep_installed(environment);
    EXPECT_TRUE(*launch_at_login_enabled(environment));

    // A property list that is not ours is replaced.
    write_file(agent(), "<plist/>");
    keep_installed(environment);
    EXPECT_NE(read_file(agent()).find("--background"), std::string::npos);

    // Turned off by the user: left alone.
    ASSERT_TRUE(set_launch_at_login(environment, false).ok());
    forget_calls();
    keep_installed(environment);
    // The marker ends the upkeep before launchctl is even asked.
    EXPECT_EQ(calls(), "");
    EXPECT_FALSE(std::filesystem::exists(agent()));
}

} // namespace
} // namespace mirovela::background::launch_agent
