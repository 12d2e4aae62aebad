#include "app/service_commands.h"

#include "attachments/attachments.h"
#include "background/background.h"

#include <exception>
#include <future>
#include <memory>

namespace mirovela {

namespace {

void add_or_ignore(CommandTable& table, Command command) {
    // Names are unique by construction; the command table tests catch a duplicate.
    [[maybe_unused]] auto added = table.add(std::move(command));
}

void add_background_commands(CommandTable& table, Shell& shell) {
    add_or_ignore(table,
                  {"launch_at_login_enabled", CommandMode::Sync, [&shell](const Arguments&) -> CommandResult {
                       return Json(TRY(background::launch_at_login_enabled(shell.environment)));
                   }});
    add_or_ignore(table, {"set_launch_at_login", CommandMode::Sync,
                          [&shell](const Arguments& arguments) -> CommandResult {
                              auto enabled = TRY(arguments.boolean("enabled"));
                              return Json(TRY(background::set_launch_at_login(shell.environment, enabled)));
                          }});
}

// The download and the opener run on the pool for blocking work; this task waits for their answer.
Result<std::string> open_attachment(Shell& shell, std::string url, std::string token, std::string filename) {
    auto answer = std::make_shared<std::promise<Result<std::string>>>();
    auto future = answer->get_future();
    shell.spawn_blocking([&shell, answer, url = std::move(url), token = std::move(token),
                          filename = std::move(filename)] {
        try {
            answer->set_value(attachments::download_and_open(shell.environment, shell.attachment_downloads,
                                                             url, token, filename));
        } catch (...) {
            answer->set_exception(std::current_exception());
        }
    });
    answer.reset(); // a task the pool drops breaks the promise instead of leaving the wait hanging
    try {
        return future.get();
    } catch (const std::exception& failure) {
        return Error::with_cause(attachments::messages::not_opened, failure.what());
    }
}

void add_attachment_commands(CommandTable& table, Shell& shell) {
    add_or_ignore(
        table, {"open_attachment", CommandMode::Async, [&shell](const Arguments& arguments) -> CommandResult {
                    auto url = TRY(arguments.string("url"));
                    auto token = TRY(arguments.string("token"));
                    auto filename = TRY(arguments.string("filename"));
                    return Json(TRY(open_attachment(shell, url, token, filename)));
                }});
}

void add_update_commands(CommandTable& table, Shell& shell) {
    add_or_ignore(table,
                  {"get_update_status", CommandMode::Sync, [&shell](const Arguments&) -> CommandResult {
                       return shell.updater.update_info().to_json();
                   }});
    add_or_ignore(table,
                  {"check_update_now", CommandMode::Async, [&shell](const Arguments&) -> CommandResult {
                       return TRY(shell.updater.fetch_update()).to_json();
                   }});
    add_or_ignore(
        table, {"install_update", CommandMode::Async, [&shell](const Arguments& arguments) -> CommandResult {
                    auto version = TRY(arguments.string("version"));
                    return Json(TRY(shell.updater.install_update(version)));
                }});
}

} // namespace

void add_service_commands(CommandTable& table, Shell& shell) {
    add_update_commands(table, shell);
    add_background_commands(table, shell);
    add_attachment_commands(table, shell);
}

} // namespace mirovela
