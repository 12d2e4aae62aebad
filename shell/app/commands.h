// The shell's command table: named commands with JSON arguments, each answering a JSON value or
// one error text. Sync commands run on the thread that delivers the request (the window's event
// thread); async ones are handed to the runtime.
#pragma once

#include "support/json.h"
#include "support/result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace mirovela {

using CommandResult = Result<Json>;

// Decodes one command's arguments. Each getter fails with a text naming the command and the key.
class Arguments {
  public:
    Arguments(std::string_view command, const Json& object) : m_command(command), m_object(object) {}

    Result<std::string> string(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<std::uint16_t> port(std::string_view key) const;
    // Any JSON value that is present; the caller decodes it further with wrong_type() for errors.
    Result<Json> value(std::string_view key) const;

    Error missing(std::string_view key) const;
    Error wrong_type(std::string_view key, std::string_view description) const;
    std::string_view command() const { return m_command; }

  private:
    std::string_view m_command;
    const Json& m_object;
};

enum class CommandMode { Sync, Async };

using Reply = std::function<void(CommandResult)>;

struct Command {
    std::string name;
    CommandMode mode;
    std::function<CommandResult(const Arguments&)> body;
    // Instead of `body`, for async commands that hand their work on (to the pool for blocking
    // work) rather than hold a runtime worker while it runs: decodes the arguments and starts the
    // work, which answers through the reply once, from wherever it runs.
    std::function<void(const Arguments&, Reply)> start = {};
};
// Runs work on the asynchronous runtime.
using Spawner = std::function<void(std::function<void()>)>;

class CommandTable {
  public:
    // A second command of the same name is a programming error, not a failure to answer: it throws
    // std::logic_error naming the command, so the shell ends at its first start and so does every
    // test that builds its table.
    void add(Command command);
    const Command* find(std::string_view name) const;

    // Answers exactly once through `reply`: on this thread for sync commands and failures of
    // lookup, on a runtime thread for async ones.
    void dispatch(std::string_view name, const Json& arguments, const Spawner& spawn, Reply reply) const;

  private:
    std::map<std::string, Command, std::less<>> m_commands;
};

Error command_not_found(std::string_view name);

} // namespace mirovela
