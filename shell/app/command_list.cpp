#include "app/command_list.h"

#include "agenda_notifications/scheduled_notice.h"
#include "app/service_commands.h"
#include "net/accept.h"
#include "net/peers.h"

#include <exception>

namespace mirovela {

namespace {

// A join can take minutes (the daemon's start, the join call's own minute, the status rounds), so
// it runs on the pool for blocking work: the window stays responsive and each progress event
// reaches the page while its step runs. Events and the answer reach the page through the same
// queue of the event loop, so they keep their order and the answer comes last. One join at a time.
void start_join(Shell& shell, const Arguments& arguments, Reply reply) {
    auto text = arguments.string("text");
    auto name = text ? arguments.string("name") : Result<std::string>(text.error());
    if (!name) {
        reply(name.error());
        return;
    }
    if (shell.network.joining.exchange(true)) {
        reply(Error{std::string(join::join_already_running)});
        return;
    }
    shell.spawn_blocking(
        [&shell, reply = std::move(reply), text = std::move(*text), name = std::move(*name)] {
            CommandResult answer = Json(nullptr);
            try {
                auto accepted = join::accept_enrollment(
                    text, name, shell.environment, shell.network.enrollment, shell.network.pacing,
                    [&shell](const std::string& progress) { shell.emit("enroll-progress", progress); });
                answer = accepted ? CommandResult(join::outcome(*accepted)) : CommandResult(accepted.error());
            } catch (const std::exception& failure) {
                answer = Error::with_cause("Не удалось войти в сеть", failure.what());
            }
            // Cleared before the answer, so a page that tries again at once is not refused.
            shell.network.joining = false;
            reply(std::move(answer));
        });
}

void add_network_commands(CommandTable& table, Shell& shell) {
    table.add({"peers", CommandMode::Sync, [&shell](const Arguments&) -> CommandResult {
                   Json answer = Json::array();
                   for (const auto& peer : net::peers(shell.environment))
                       answer.push_back({peer.name, peer.address});
                   return answer;
               }});
    table.add({"peer_address", CommandMode::Sync, [&shell](const Arguments& arguments) -> CommandResult {
                   auto host = TRY(arguments.string("host"));
                   auto address = net::peer_address(net::peers(shell.environment), host);
                   return address ? Json(*address) : Json(nullptr);
               }});
    table.add({"saved_server", CommandMode::Sync, [&shell](const Arguments&) -> CommandResult {
                   auto server = net::saved_server(shell.environment);
                   return server ? Json(*server) : Json(nullptr);
               }});
    table.add({"bridge_to", CommandMode::Sync, [&shell](const Arguments& arguments) -> CommandResult {
                   auto host = TRY(arguments.string("host"));
                   auto port = TRY(arguments.port("port"));
                   return Json(TRY(shell.network.relay.bridge_to(shell.environment, host, port)));
               }});
    table.add({.name = "accept_enrollment",
               .mode = CommandMode::Async,
               .body = {},
               .start = [&shell](const Arguments& arguments, Reply reply) {
                   start_join(shell, arguments, std::move(reply));
               }});
    table.add({"restart_private_network", CommandMode::Sync, [](const Arguments&) -> CommandResult {
                   return Error{"перезапуск встроенной сети нужен только на телефоне"};
               }});
}

// The page's Notification API (the bridge script's stand-in) and the agenda's reminders.
void add_notification_commands(CommandTable& table, Shell& shell) {
    table.add({"notification:show", CommandMode::Sync, [&shell](const Arguments& arguments) -> CommandResult {
                   auto options = TRY(arguments.value("options"));
                   if (!options.is_object() || !options.contains("title") || !options["title"].is_string())
                       return arguments.wrong_type("options", "expected an object with a string `title`");
                   auto body = options.value("body", Json("")).is_string()
                                   ? options.value("body", std::string())
                                   : std::string();
                   shell.notify(options["title"].get<std::string>(), body);
                   return Json(nullptr);
               }});
    // Desktop notifications on Linux need no permission.
    table.add({"notification:permission", CommandMode::Sync,
               [](const Arguments&) -> CommandResult { return Json(true); }});
    table.add({"notification:request_permission", CommandMode::Sync,
               [](const Arguments&) -> CommandResult { return Json("granted"); }});
    table.add(
        {"sync_agenda_notifications", CommandMode::Async, [](const Arguments& arguments) -> CommandResult {
             TRY(arguments.string("scope"));
             auto items = TRY(arguments.value("items"));
             if (!items.is_array())
                 return arguments.wrong_type("items", "invalid type: " + std::string(items.type_name()) +
                                                          ", expected a sequence");
             for (const auto& item : items)
                 if (auto notice = decode_scheduled_notice(item); !notice)
                     return arguments.wrong_type("items", notice.error().message);
             // The desktop keeps its reminders in the page; nothing is taken over.
             return Json::array();
         }});
}

} // namespace

CommandTable make_command_table(Shell& shell) {
    CommandTable table;
    add_network_commands(table, shell);
    add_notification_commands(table, shell);
    add_service_commands(table, shell);
    return table;
}

} // namespace mirovela
