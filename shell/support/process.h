// Runs system programs by absolute path without a shell: no argument is ever interpreted.
#pragma once

#include "support/result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace mirovela {

// Children that must not outlive the shell (downloads): each belongs to the group while it runs,
// and end_all() ends every one still running and each that starts afterwards.
class ChildGroup {
  public:
    ChildGroup() = default;
    ChildGroup(const ChildGroup&) = delete;
    ChildGroup& operator=(const ChildGroup&) = delete;

    void end_all();
    // How many members run now.
    std::size_t running() const;

    // Used by the runner: a member is known by a pidfd, so a signal never reaches a process that
    // took over the number of one already reaped.
    void add(int pidfd);
    void remove(int pidfd);

  private:
    mutable std::mutex m_mutex;
    std::set<int> m_members;
    bool m_ended = false;
};

struct SpawnOptions {
    std::filesystem::path program;
    std::vector<std::string> arguments; // without the program itself
    // Written to the child's standard input, which is then closed. Without it the child reads
    // /dev/null.
    std::optional<std::string> standard_input;
    // Extra variables on top of the parent's environment.
    std::vector<std::pair<std::string, std::string>> extra_environment;
    // When set, standard output and error are appended to this file instead of being captured.
    std::optional<std::filesystem::path> output_file;
    // A child still running after this long is killed and the run fails.
    std::optional<std::chrono::milliseconds> timeout;
    // The group the child belongs to while it runs (run_process only).
    ChildGroup* group = nullptr;
};

struct ProcessOutput {
    int exit_code = -1; // -1 when ended by a signal
    std::string standard_output;
    std::string standard_error;
    // Why the child's standard input could not be written in full; empty when it was.
    std::string input_error;
    // Why the child's end could not be awaited; then its status is unknown and exit_code is -1.
    std::string wait_error;

    bool succeeded() const { return exit_code == 0; }
};

// Runs the program to completion: until the child itself ends, not until everything that holds its
// output pipes (a grandchild it left running) lets go. Fails when it cannot be started or runs past
// the timeout.
Result<ProcessOutput> run_process(const SpawnOptions& options);

// A started child that outlives this handle unless kill() is called. running() reaps it once it has
// ended; a child still running when the handle goes away is reaped by a thread of its own, so no
// zombie is ever left behind.
class ChildProcess {
  public:
    static Result<ChildProcess> spawn(const SpawnOptions& options);

    ChildProcess(ChildProcess&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)) {}
    ChildProcess& operator=(ChildProcess&& other) noexcept {
        std::swap(m_pid, other.m_pid);
        return *this;
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    bool running();
    void kill();
    // Waits at most `limit` for the child to end. Answers its exit code (-1 when a signal ended it)
    // once it has ended and been reaped, nothing while it still runs, or why its end could not be
    // awaited (its status is then unknown).
    Result<std::optional<int>> wait_for_exit(std::chrono::milliseconds limit);

  private:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}
    pid_t m_pid = -1;
};

} // namespace mirovela
