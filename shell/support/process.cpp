/*
 * Starts programs with posix_spawn and follows them to their end. Both entry points go through
 * spawn_child, which sets up the streams, arguments, environment and signals. run_process feeds
 * input, captures output and waits in one poll loop, and can list the child's pidfd in a
 * ChildGroup so that another thread may end it. ChildProcess keeps just the pid, to be asked
 * about, waited for or ended later. A child's status can be collected once, so m_pid becomes -1 as
 * soon as that has happened.
 */
#include "support/process.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace mirovela {
namespace {

// Owns one descriptor, with -1 for none. A move leaves -1 behind, so a number is closed by one
// owner; a second close could hit an unrelated file that has since been given the same number.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
        return *this;
    }
    ~FileDescriptor() { reset(); }
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd = -1;
};

struct Pipe {
    FileDescriptor read_end;
    FileDescriptor write_end;
};

Result<Pipe> make_pipe() {
    int fds[2];
    // Close-on-exec keeps the original ends out of spawned programs; dup2 clears the flag on the
    // copies a child is meant to have. A stray write end in another child would hold back end of
    // file.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return Error{std::strerror(errno)};
    return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

std::vector<std::string> merged_environment(const SpawnOptions& options) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        bool overridden = false;
        // The "=" limits the match to whole names: overriding PATH drops "PATH=/bin" but keeps
        // "PATH_INFO=x". Dropping the inherited entry avoids two entries for one name.
        for (const auto& [name, value] : options.extra_environment)
            if (text.starts_with(name + "="))
                overridden = true;
        if (!overridden)
            entries.emplace_back(text);
    }
    for (const auto& [name, value] : options.extra_environment)
        entries.push_back(name + "=" + value);
    return entries;
}

struct SpawnedChild {
    pid_t pid;
    FileDescriptor input;  // write end of the child's stdin, when standard_input is given
    FileDescriptor output; // read ends when output is captured
    FileDescriptor error;
};

// Records what the child must do with its streams, then spawns it. An output file takes precedence
// over capture; with neither, both output streams go to /dev/null. An early return closes the
// pipes made so far through their owners.
Result<SpawnedChild> spawn_child(const SpawnOptions& options, bool capture) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    struct ActionsGuard {
        posix_spawn_file_actions_t* actions;
        ~ActionsGuard() { posix_spawn_file_actions_destroy(actions); }
    } guard{&actions};

    SpawnedChild child{-1, {}, {}, {}};
    Pipe input_pipe, output_pipe, error_pipe;
    if (options.standard_input) {
        input_pipe = TRY(make_pipe());
        posix_spawn_file_actions_adddup2(&actions, input_pipe.read_end.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (options.output_file) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.output_file->c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        // File actions run in the order they were added, so stdout is already the file here and
        // both streams append to it.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else if (capture) {
        output_pipe = TRY(make_pipe());
        error_pipe = TRY(make_pipe());
        posix_spawn_file_actions_adddup2(&actions, output_pipe.write_end.get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, error_pipe.write_end.get(), STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }

    std::vector<std::string> argument_texts;
    argument_texts.push_back(options.program.string());
    argument_texts.insert(argument_texts.end(), options.arguments.begin(), options.arguments.end());
    // The pointers refer to the characters inside argument_texts, so that vector is filled
    // completely first and must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& text : argument_texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    auto environment_texts = merged_environment(options);
    std::vector<char*> envp;
    for (auto& text : environment_texts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    // Ignored signals and the signal mask survive an exec. The child therefore gets the default
    // SIGPIPE action and an empty mask, whatever the calling thread has set.
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    int status =
        ::posix_spawn(&child.pid, options.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    // posix_spawn returns its error number, which is why status and not errno is turned into text.
    posix_spawnattr_destroy(&attributes);
    if (status != 0)
        return Error{std::strerror(status)};
    // The parent's ends move out; the child's ends close with the local pipes on return. If the
    // parent kept a write end of the output, its reads would never reach end of file.
    child.input = std::move(input_pipe.write_end);
    child.output = std::move(output_pipe.read_end);
    child.error = std::move(error_pipe.read_end);
    return child;
}

// A write to a pipe whose reader is gone fails with EPIPE instead of raising SIGPIPE, which would
// end the whole shell.
ssize_t write_without_sigpipe(int fd, const char* data, size_t size) {
    sigset_t pipe_signal, previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // SIGPIPE from a write goes to the writing thread, so blocking it in this thread is enough.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    ssize_t written = ::write(fd, data, size);
    int saved_errno = errno;
    // The blocked signal is now pending and would strike once the mask is restored, so it is taken
    // off first. If the caller had it blocked already, it is left pending for the caller.
    if (written < 0 && saved_errno == EPIPE && !sigismember(&previous, SIGPIPE)) {
        timespec no_wait{0, 0};
        ::sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Callers read errno to tell EPIPE from EAGAIN, so the calls in between must not disturb it.
    errno = saved_errno;
    return written;
}

// exit(3) gives 3; a child ended by a signal has no exit code and gives -1.
int exit_code_of(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

Result<ProcessOutput> run_process(const SpawnOptions& options) {
    auto child = TRY(spawn_child(options, /*capture=*/true));
    ProcessOutput output;
    std::string_view pending_input = options.standard_input ? std::string_view(*options.standard_input) : "";
    // With nothing to send, closing at once lets a child that reads its input see end of file.
    if (child.input.get() >= 0 && pending_input.empty())
        child.input.reset();
    // A blocking write of a large input could stall here while the child, its own output pipe
    // full, waits for us to read.
    if (child.input.get() >= 0)
        ::fcntl(child.input.get(), F_SETFL, O_NONBLOCK);
    // Readable once the child itself has ended: a grandchild that keeps the output pipes open (a
    // viewer the opener started) is not waited for.
    FileDescriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0)));
    bool child_ended = false;
    // Declared after `ended` and so destroyed before it: the pidfd leaves the group while still
    // open, and end_all cannot signal through a number that has been closed or reused.
    struct Membership {
        ChildGroup* group;
        int pidfd;
        ~Membership() {
            if (group)
                group->remove(pidfd);
        }
    } membership{ended.get() >= 0 ? options.group : nullptr, ended.get()};
    if (membership.group)
        membership.group->add(ended.get());

    // A fixed end time, so interrupted or repeated polls do not extend the timeout.
    auto deadline =
        options.timeout ? std::optional(std::chrono::steady_clock::now() + *options.timeout) : std::nullopt;
    bool timed_out = false;
    char buffer[16384];
    // Reads one chunk and tells whether bytes came. End of file or a real error closes the
    // descriptor, which takes it out of the next poll; EINTR and EAGAIN leave it open.
    auto read_into = [&](FileDescriptor& fd, std::string& sink) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got > 0)
            sink.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            fd.reset();
        return got > 0;
    };
    // With a pidfd the loop runs on after the pipes close, so the timeout still covers a child
    // that closed its streams early. Without one it ends when the last pipe closes.
    while (!child_ended && (ended.get() >= 0 || child.input.get() >= 0 || child.output.get() >= 0 ||
                            child.error.get() >= 0)) {
        pollfd fds[4];
        int count = 0;
        auto watch = [&](FileDescriptor& fd, short events) {
            if (fd.get() >= 0)
                fds[count++] = pollfd{fd.get(), events, 0};
        };
        watch(child.input, POLLOUT);
        watch(child.output, POLLIN);
        watch(child.error, POLLIN);
        watch(ended, POLLIN);
        int wait_ms = -1;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            // The cast cuts off fractions, so 0.4 ms left already counts as expired.
            if (left.count() <= 0) {
                timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(left.count());
        }
        int ready = ::poll(fds, static_cast<nfds_t>(count), wait_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == ended.get()) {
                // The rest of this round is still served; the loop condition ends it afterwards.
                child_ended = true;
                continue;
            }
            if (fds[i].fd == child.input.get()) {
                ssize_t written =
                    write_without_sigpipe(child.input.get(), pending_input.data(), pending_input.size());
                // A pipe may take part of the input; the remainder waits for the next POLLOUT.
                if (written > 0)
                    pending_input.remove_prefix(static_cast<size_t>(written));
                // A child that stops reading does not fail the run: the reason is kept in
                // input_error, the rest of the input is dropped, and its output is still
                // collected.
                if (written < 0 && errno != EAGAIN && errno != EINTR) {
                    output.input_error = std::strerror(errno);
                    pending_input = {};
                }
                if (pending_input.empty())
                    child.input.reset();
                continue;
            }
            bool is_output = fds[i].fd == child.output.get();
            read_into(is_output ? child.output : child.error,
                      is_output ? output.standard_output : output.standard_error);
        }
    }
    // What the child wrote before it ended is still in the pipes; take it without waiting for
    // whoever else holds them.
    for (auto [fd, sink] :
         {std::pair{&child.output, &output.standard_output}, {&child.error, &output.standard_error}}) {
        if (fd->get() < 0)
            continue;
        ::fcntl(fd->get(), F_SETFL, O_NONBLOCK);
        // Ends at end of file, or with EAGAIN once the pipe is empty but another process still
        // holds it.
        while (fd->get() >= 0 && read_into(*fd, *sink)) {
        }
    }
    // The kill comes before the blocking waitpid, which would otherwise wait for the overdue
    // child. The child is reaped even though the caller gets only the error.
    if (timed_out)
        ::kill(child.pid, SIGKILL);
    int status = 0;
    pid_t waited = 0;
    do
        waited = ::waitpid(child.pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (timed_out)
        return Error{"время ожидания истекло"};
    if (waited < 0) {
        // Never read as a success: the status is unknown.
        output.wait_error = std::strerror(errno);
        output.exit_code = -1;
        return output;
    }
    output.exit_code = exit_code_of(status);
    return output;
}

namespace {

// A pidfd stands for one particular process, so the signal cannot reach another that was given the
// same pid later.
void terminate(int pidfd) {
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
}

} // namespace

// Sends SIGTERM and does not wait; each run_process call sees its own child end. The lock keeps
// members from leaving, and their pidfds from closing, during the loop.
void ChildGroup::end_all() {
    std::lock_guard lock(m_mutex);
    m_ended = true;
    for (int pidfd : m_members)
        terminate(pidfd);
}

std::size_t ChildGroup::running() const {
    std::lock_guard lock(m_mutex);
    return m_members.size();
}

void ChildGroup::add(int pidfd) {
    std::lock_guard lock(m_mutex);
    m_members.insert(pidfd);
    // Checked under the same lock as the insertion, so a child that starts while the group is
    // ending is caught either by end_all's loop or here.
    if (m_ended)
        terminate(pidfd);
}

void ChildGroup::remove(int pidfd) {
    std::lock_guard lock(m_mutex);
    m_members.erase(pidfd);
}

Result<ChildProcess> ChildProcess::spawn(const SpawnOptions& options) {
    auto child = TRY(spawn_child(options, /*capture=*/false));
    if (child.input.get() >= 0 && options.standard_input) {
        // Best effort: small inputs fit in the pipe buffer.
        [[maybe_unused]] auto written = write_without_sigpipe(
            child.input.get(), options.standard_input->data(), options.standard_input->size());
    }
    // The input's write end closes on return, so the child meets end of file after what was
    // written.
    return ChildProcess(child.pid);
}

ChildProcess::~ChildProcess() {
    // running() also reaps a child that has already ended, so the thread is started just for one
    // still alive.
    if (!running())
        return;
    // The child goes on without us (a browser the opener started, the network daemon); a thread
    // of its own collects its status when it ends, so it never lingers as a zombie.
    std::thread([pid = m_pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Has a side effect: when the child has ended, this reaps it and discards its status. A later
// wait_for_exit then answers with the ECHILD error, not the exit code.
bool ChildProcess::running() {
    if (m_pid <= 0)
        return false;
    int status = 0;
    pid_t result = ::waitpid(m_pid, &status, WNOHANG);
    if (result == 0)
        return true;
    m_pid = -1;
    return false;
}

// Gives the exit code, an empty optional when the limit passes, or an Error when the status is
// unknown. After an empty answer the child is still held and can be waited for again. The status
// is checked before the time, so a limit of zero simply asks once.
Result<std::optional<int>> ChildProcess::wait_for_exit(std::chrono::milliseconds limit) {
    if (m_pid <= 0)
        return Error{std::strerror(ECHILD)};
    FileDescriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0)));
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        pid_t waited = ::waitpid(m_pid, &status, WNOHANG);
        if (waited < 0 && errno == EINTR)
            continue;
        if (waited < 0) {
            // Never read as a success: the status is unknown (reaped elsewhere).
            int cause = errno;
            m_pid = -1;
            return Error{std::strerror(cause)};
        }
        if (waited == m_pid) {
            m_pid = -1;
            return std::optional(exit_code_of(status));
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::optional<int>();
        // Readable once the child has ended; without a pidfd, look again a little later.
        pollfd watched{ended.get(), POLLIN, 0};
        // With a pidfd, poll sleeps for all the time left. Without one it sleeps in short steps:
        // 250 ms left means 10 ms, 4 ms left means 4.
        int wait_ms = ended.get() >= 0 ? static_cast<int>(left.count())
                                       : static_cast<int>(std::min<long>(left.count(), 10));
        ::poll(ended.get() >= 0 ? &watched : nullptr, ended.get() >= 0 ? 1 : 0, wait_ms);
    }
}

// Asks with SIGTERM, then waits with no limit, so a child that needs two seconds to shut down
// holds the caller that long.
void ChildProcess::kill() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // From here running() answers false and the destructor has nothing left to collect.
    m_pid = -1;
}

} // namespace mirovela
