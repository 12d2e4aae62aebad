#include "app/service_commands.h"

#include "background/background.h"

namespace mirovela {

namespace {

void add_or_ignore(CommandTable& table, Command command) {
    // Names are unique by construction; the command table tests catch a duplicate.
    [[maybe_unused]] auto added = table.add(std::move(command));
}

void add_background_commands(CommandTable& table, Shell& shell) {
    add_or_ignore(table, {"launch_at_login_enabled", CommandMode::Sync, [&shell](const Arguments&) -> CommandResult {
                              return Json(TRY(background::launch_at_login_enabled(shell.environment)));
                          }});
    add_or_ignore(table, {"set_launch_at_login", CommandMode::Sync, [&shell](const Arguments& arguments) -> CommandResult {
                              auto enabled = TRY(arguments.boolean("enabled"));
                              return Json(TRY(background::set_launch_at_login(shell.environment, enabled)));
                          }});
}

} // namespace

void add_service_commands(CommandTable& table, Shell& shell) { add_background_commands(table, shell); }

} // namespace mirovela
