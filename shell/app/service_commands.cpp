/*
 * Registers the update, launch-at-login and attachment commands in the command table, all bound to
 * the same Shell. The update and launch-at-login handlers return their answer, with TRY turning a
 * failed step into the command's error. Opening an attachment instead takes the reply along to the
 * download pool and answers from there.
 */
#include "app/service_commands.h"

#include "attachments/attachments.h"
#include "background/background.h"

#include <exception>

namespace mirovela {

namespace {

void add_background_commands(CommandTable& table, Shell& shell) {
    table.add({"launch_at_login_enabled", CommandMode::Sync, [&shell](const Arguments&) -> CommandResult {
                   return Json(TRY(background::launch_at_login_enabled(shell.environment)));
               }});
    table.add(
        {"set_launch_at_login", CommandMode::Sync, [&shell](const Arguments& arguments) -> CommandResult {
             // If the argument cannot be read, its error is the answer and the setting stays
             // untouched.
             auto enabled = TRY(arguments.boolean("enabled"));
             return Json(TRY(background::set_launch_at_login(shell.environment, enabled)));
         }});
}

// The download and the opener run on the pool for downloads and answer from there: no runtime
// worker waits for them, so stalled downloads never hold up the other asynchronous commands, and
// no thread of the pool for blocking work either, so joins and opened files go on.
void start_open_attachment(Shell& shell, const Arguments& arguments, Reply reply) {
    auto url = arguments.string("url");
    // Each argument is read only if the one before it was, and an error is carried along: when url
    // fails, token and filename both hold url's error, so the single check of filename covers all
    // three.
    auto token = url ? arguments.string("token") : Result<std::string>(url.error());
    auto filename = token ? arguments.string("filename") : Result<std::string>(token.error());
    if (!filename) {
        reply(filename.error());
        return;
    }
    // The strings and the reply move into the task, which may run after this call has returned.
    // The Shell is only referenced and has to outlive the task.
    shell.spawn_download([&shell, reply = std::move(reply), url = std::move(*url), token = std::move(*token),
                          filename = std::move(*filename)] {
        CommandResult answer = Json(nullptr);
        // An exception leaving the task would skip the reply, so it becomes an ordinary error and
        // the caller still gets an answer.
        try {
            auto saved = attachments::download_and_open(shell.environment, shell.attachment_downloads, url,
                                                        token, filename);
            answer = saved ? CommandResult(Json(*saved)) : CommandResult(saved.error());
        } catch (const std::exception& failure) {
            answer = Error::with_cause(attachments::messages::not_opened, failure.what());
        }
        reply(std::move(answer));
    });
}

void add_attachment_commands(CommandTable& table, Shell& shell) {
    // The body stays empty because start receives the reply itself and may return before the
    // answer exists.
    table.add({.name = "open_attachment",
               .mode = CommandMode::Async,
               .body = {},
               .start = [&shell](const Arguments& arguments, Reply reply) {
                   start_open_attachment(shell, arguments, std::move(reply));
               }});
}

void add_update_commands(CommandTable& table, Shell& shell) {
    table.add({"get_update_status", CommandMode::Sync, [&shell](const Arguments&) -> CommandResult {
                   return shell.updater.update_info().to_json();
               }});
    table.add({"check_update_now", CommandMode::Async, [&shell](const Arguments&) -> CommandResult {
                   return TRY(shell.updater.fetch_update()).to_json();
               }});
    table.add({"install_update", CommandMode::Async, [&shell](const Arguments& arguments) -> CommandResult {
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
