/*
 * Keeps commands by name and runs them with arguments decoded from JSON. dispatch() finds the
 * command, wraps the JSON in an Arguments object and passes the outcome to the reply, at once or
 * from a spawned task. The typed getters all go through value(), which checks for an object and
 * the key, so each adds just its own type check. Nothing locks the map, so commands must be
 * registered before dispatching begins.
 */
#include "app/commands.h"

#include <memory>
#include <stdexcept>

namespace mirovela {

namespace {

std::string type_name(const Json& value) {
    return value.type_name();
}

} // namespace

Error command_not_found(std::string_view name) {
    return Error{"команда " + std::string(name) + " не найдена"};
}

Error Arguments::missing(std::string_view key) const {
    return Error{"команда " + std::string(m_command) + ": не передан обязательный аргумент " +
                 std::string(key)};
}

Error Arguments::wrong_type(std::string_view key, std::string_view description) const {
    return Error{"неверный аргумент " + std::string(key) + " команды " + std::string(m_command) + ": " +
                 std::string(description)};
}

// Returns a copy. A member that is present but null is not missing; it comes back as null.
Result<Json> Arguments::value(std::string_view key) const {
    if (!m_object.is_object())
        return wrong_type(key, "invalid type: " + type_name(m_object) + ", expected a map");
    auto found = m_object.find(key);
    if (found == m_object.end())
        return missing(key);
    return *found;
}

Result<std::string> Arguments::string(std::string_view key) const {
    auto found = TRY(value(key));
    if (!found.is_string())
        return wrong_type(key, "invalid type: " + type_name(found) + ", expected a string");
    return found.get<std::string>();
}

Result<bool> Arguments::boolean(std::string_view key) const {
    auto found = TRY(value(key));
    if (!found.is_boolean())
        return wrong_type(key, "invalid type: " + type_name(found) + ", expected a boolean");
    return found.get<bool>();
}

Result<std::uint16_t> Arguments::port(std::string_view key) const {
    auto found = TRY(value(key));
    // Whole numbers arrive signed or unsigned depending on how the JSON was built.
    if (found.is_number_integer()) {
        // Unsigned values are compared as such, because 18446744073709551615 read as signed would
        // be -1. Thus 443 passes, while 70000 and -1 are refused.
        bool in_range = found.is_number_unsigned()
                            ? found.get<std::uint64_t>() <= 65535
                            : found.get<std::int64_t>() >= 0 && found.get<std::int64_t>() <= 65535;
        if (in_range)
            return static_cast<std::uint16_t>(found.get<std::int64_t>());
        return wrong_type(key, "invalid value: integer " + found.dump() + ", expected an integer 0-65535");
    }
    return wrong_type(key, "invalid type: " + type_name(found) + ", expected an integer 0-65535");
}

void CommandTable::add(Command command) {
    // Copied first, because the command is moved away below and the error text still needs its
    // name.
    auto name = command.name;
    if (!m_commands.emplace(name, std::move(command)).second)
        throw std::logic_error("команда " + name + " уже зарегистрирована");
}

const Command* CommandTable::find(std::string_view name) const {
    auto found = m_commands.find(name);
    return found == m_commands.end() ? nullptr : &found->second;
}

void CommandTable::dispatch(std::string_view name, const Json& arguments, const Spawner& spawn,
                            Reply reply) const {
    const Command* command = find(name);
    if (!command) {
        reply(command_not_found(name));
        return;
    }
    if (command->mode == CommandMode::Sync) {
        reply(command->body(Arguments(command->name, arguments)));
        return;
    }
    // The task owns copies of everything it reads; the table outlives the runtime.
    spawn([command, arguments, reply = std::move(reply)]() mutable {
        // The Arguments object is a temporary over the task's copy of the JSON, so start must copy
        // out what its later work needs. The reply is handed over with it, and body is not run.
        if (command->start)
            command->start(Arguments(command->name, arguments), std::move(reply));
        else
            reply(command->body(Arguments(command->name, arguments)));
    });
}

} // namespace mirovela
