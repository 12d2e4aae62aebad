// Runs system programs by absolute path without a shell: no argument is ever interpreted.
#pragma once

#include "support/result.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace mirovela {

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

  private:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}
    pid_t m_pid = -1;
};

} // namespace mirovela
