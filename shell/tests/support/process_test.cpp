/*
 * Runs real shell commands through run_process and ChildProcess::spawn and checks what comes back:
 * exit code, both outputs, errors from waiting, and whether ended children are collected. Facts
 * about children are read from /proc, so the tests need Linux. Conditions that come true on
 * another thread or process are polled through eventually() instead of being expected at once.
 */
#include "support/process.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mirovela {
namespace {

using namespace std::chrono_literals;

// Whether the process is (still) a child of this one, running or a zombie.
// A process can end while its stat file is read; the read then fails (ESRCH) and reads as gone.
std::string read_stat(const std::filesystem::path& path) {
    try {
        std::ifstream stat(path);
        // The iterators read the stream's buffer directly, so an error thrown while reading
        // reaches the catch instead of only setting a flag on the stream.
        return std::string((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return {};
    }
}

bool is_our_child(pid_t pid) {
    std::string text = read_stat("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself hold spaces or ')', so the fields are
    // counted from the last one. From "42 (a) b) S 7" the text after close + 2 is "S 7": state S,
    // parent 7.
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // Comparing the parent, not just finding the pid, keeps a number reused by some unrelated
    // process from counting as our child.
    return parent == ::getpid();
}

// Children of this process that have ended but were never waited for.
int zombie_children() {
    int zombies = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string text = read_stat(entry.path() / "stat");
        auto close = text.rfind(')');
        // Entries of /proc that are no process, and processes gone since the listing, give no ')'
        // and are skipped.
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        zombies += state == 'Z' && parent == ::getpid();
    }
    return zombies;
}

bool eventually(const std::function<bool()>& condition) {
    // The condition is tried before the first sleep, so one that already holds returns at once.
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(20ms))
        if (condition())
            return true;
    return false;
}

TEST(Process, the_runner_waits_for_the_child_not_for_what_it_left_running) {
    // Like an opener that starts a viewer: the viewer inherits the output pipes and stays.
    auto started = std::chrono::steady_clock::now();
    auto finished =
        run_process({.program = "/bin/sh", .arguments = {"-c", "sleep 60 & echo opened; exit 3"}});
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(finished.ok()) << finished.error().message;
    EXPECT_EQ(finished->exit_code, 3);
    EXPECT_EQ(finished->standard_output, "opened\n");
    // The limit lies between an immediate return and the 60 seconds for which the background sleep
    // holds the pipes open.
    EXPECT_LT(took, 30s);
}

TEST(Process, output_written_just_before_the_end_is_kept) {
    // 200000 bytes are more than a Linux pipe holds by default (65536), so the child can finish
    // only if its output is drained while it runs.
    auto finished =
        run_process({.program = "/bin/sh", .arguments = {"-c", "head -c 200000 /dev/zero; echo done >&2"}});
    ASSERT_TRUE(finished.ok());
    EXPECT_EQ(finished->standard_output, std::string(200000, '\0'));
    EXPECT_EQ(finished->standard_error, "done\n");
    EXPECT_TRUE(finished->succeeded());
}

TEST(Process, a_failed_wait_is_reported_and_never_read_as_success) {
    // With SIGCHLD ignored the system reaps children itself, so waiting for one fails.
    auto previous = std::signal(SIGCHLD, SIG_IGN);
    auto finished = run_process({.program = "/bin/true"});
    // The signal setting belongs to the whole process, so it is put back before any assertion can
    // leave the test.
    std::signal(SIGCHLD, previous);
    ASSERT_TRUE(finished.ok());
    EXPECT_FALSE(finished->succeeded());
    EXPECT_FALSE(finished->wait_error.empty());
}

TEST(Process, children_left_to_run_on_their_own_are_reaped) {
    std::vector<pid_t> pids;
    for (int i = 0; i < 20; ++i) {
        // The handle goes out of scope each round while its child still sleeps; only the pid is
        // kept.
        auto child = ChildProcess::spawn({.program = "/bin/sh", .arguments = {"-c", "sleep 0.2"}});
        ASSERT_TRUE(child.ok());
        pids.push_back(child->pid());
    }
    // A zombie stays our child until it is reaped.
    EXPECT_TRUE(eventually([&] {
        for (auto pid : pids)
            if (is_our_child(pid))
                return false;
        return true;
    })) << zombie_children()
        << " zombies";
}

TEST(Process, a_group_ends_its_running_members_and_those_that_start_after) {
    ChildGroup group;
    std::vector<std::thread> runs;
    // The vector has its full size before the threads start, so each writes its own element and
    // nothing is reallocated.
    std::vector<Result<ProcessOutput>> outcomes(3, Error{"not run"});
    for (int i = 0; i < 2; ++i)
        runs.emplace_back([&, i] {
            outcomes[i] = run_process({.program = "/bin/sleep", .arguments = {"600"}, .group = &group});
        });
    // Both sleeps must be in the group before it is ended, or the test would not cover members
    // that already run.
    ASSERT_TRUE(eventually([&] { return group.running() == 2; }));
    auto outside = ChildProcess::spawn({.program = "/bin/sleep", .arguments = {"600"}});
    ASSERT_TRUE(outside.ok());

    group.end_all();
    for (auto& run : runs)
        run.join();
    // Started after end_all(), this run must be ended as well; otherwise it would last its 600
    // seconds.
    outcomes[2] = run_process({.program = "/bin/sleep", .arguments = {"600"}, .group = &group});
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.ok()) << outcome.error().message;
        EXPECT_EQ(outcome->exit_code, -1) << "ended by its signal";
    }
    EXPECT_EQ(group.running(), 0u);
    EXPECT_TRUE(outside->running()) << "a child outside the group goes on";
    outside->kill();
}

} // namespace
} // namespace mirovela
