/*
 * Joins this device to the private network with the codes in an enrollment text. accept turns the
 * text into an Accepted, taking the first code as this device's own and the rest as other
 * devices'. accept_enrollment then starts the daemon if none answers, logs in through the network
 * client and, once the device is registered, writes the joined marker and the settings file. The
 * remaining functions turn an Accepted into settings, an explanation for the user or a JSON
 * answer.
 */
#include "net/accept.h"

#include "net/text.h"
#include "support/process.h"

#include <fstream>
#include <thread>
#include <unistd.h>

namespace mirovela::join {

namespace {

using OrderedJson = nlohmann::ordered_json;

// An absent value becomes an explicit null, so its key is still written.
OrderedJson text_or_null(const std::optional<std::string>& value) {
    return value ? OrderedJson(*value) : nullptr;
}

std::string dump(const OrderedJson& value) {
    // Indent -1 keeps the JSON on one line and Cyrillic stays readable UTF-8. Invalid bytes become
    // replacement characters; the default handler would throw on them.
    return value.dump(-1, ' ', /*ensure_ascii=*/false, OrderedJson::error_handler_t::replace);
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string join_failure(std::string_view standard_error, std::string_view standard_output) {
    auto said = text::lower_case(text::lossy_utf8(standard_error) + " " + text::lossy_utf8(standard_output));
    // The tests run from specific to general and the first match wins: "preauth key already used"
    // gets this answer, not the next one. The output was lowered above, so the parts searched for
    // must be lower case.
    if (contains(said, "pre auth key") || contains(said, "preauth"))
        return "Код недействителен — скорее всего, уже использован. Запросите новый";
    if (contains(said, "already") && contains(said, "used"))
        return "Код уже использован — запросите новый";
    if (contains(said, "unsupported") || contains(said, "version"))
        return "Обновите приложение: сервер сети не принимает эту версию";
    if (contains(said, "timeout") || contains(said, "connect"))
        return "Не удалось связаться с сервером, проверьте интернет";
    return "Не удалось войти в сеть. Попробуйте ещё раз или запросите новый код";
}

bool reports_running(std::string_view status_output) {
    // A plain text search for both spacings, so the output need not parse as JSON. A state such as
    // "Starting" matches neither.
    return contains(status_output, "\"BackendState\":\"Running\"") ||
           contains(status_output, "\"BackendState\": \"Running\"");
}

std::optional<std::string> status_output(const Environment& environment) {
    auto program = net::binary(environment, "tailscale");
    auto control = net::socket(environment);
    if (!program || !control)
        return std::nullopt;
    auto output = run_process(
        {.program = *program, .arguments = {"--socket=" + control->string(), "status", "--json"}});
    // Empty means the client could not be asked. Its exit status is not looked at; reports_running
    // judges the text.
    if (!output)
        return std::nullopt;
    return text::lossy_utf8(output->standard_output);
}

void write_joined_marker(const Environment& environment) {
    // Best effort: without a data folder no marker is written, and a failed write goes unreported.
    if (auto folder = net::data_dir(environment))
        std::ofstream(*folder / "joined", std::ios::binary | std::ios::trunc) << "1";
}

} // namespace

std::int64_t now_seconds(const Environment& environment) {
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(environment.now().time_since_epoch()).count();
    // A clock set before 1970 counts as 0, so callers never see a negative time.
    return seconds < 0 ? 0 : seconds;
}

// Keeps a-z and 0-9 and turns the rest into dashes: "Office Mac #2!" becomes "office-mac--2-" and,
// with the outer dashes cut, "office-mac--2". Inner runs of dashes stay. A name that is not valid
// UTF-8, or has no Latin letter or digit, ends as "mirovela".
std::string device_name_from_computer_name(std::string_view computer_name) {
    std::string lowered = text::is_valid_utf8(computer_name)
                              ? text::lower_case(text::trim_whitespace(computer_name))
                              : std::string();
    std::string name;
    // Moves by whole code points, so a two-byte Cyrillic letter gives one dash, not two.
    for (std::size_t i = 0; i < lowered.size();) {
        auto point = text::code_point_at(lowered, i);
        bool kept = (point.value >= 'a' && point.value <= 'z') || (point.value >= '0' && point.value <= '9');
        name.push_back(kept ? static_cast<char>(point.value) : '-');
        i += point.length;
    }
    auto first = name.find_first_not_of('-');
    if (first == std::string::npos)
        return "mirovela";
    return name.substr(first, name.find_last_not_of('-') - first + 1);
}

Result<Accepted> accept(std::string_view text, std::string_view name, const Environment& environment,
                        const enroll::Settings& settings) {
    auto bundle = TRY(enroll::scan(text, settings, now_seconds(environment)));
    Accepted accepted;
    auto given = text::trim_whitespace(name);
    // A name the user typed is only trimmed; just the computer's name goes through the reduction
    // to letters, digits and dashes.
    accepted.name =
        given.empty() ? device_name_from_computer_name(net::computer_name(environment)) : std::string(given);

    // Relies on a successful scan holding at least one code; front() of an empty list is
    // undefined.
    const auto& own = bundle.codes.front().payload;
    accepted.login_server = own.login_server;
    accepted.host = own.login_server.substr(std::string_view("https://").size());
    accepted.authkey = own.authkey;
    accepted.client = own.client;
    for (std::size_t i = 1; i < bundle.codes.size(); ++i) {
        const auto& payload = bundle.codes[i].payload;
        accepted.others.push_back(payload.hostname ? *payload.hostname
                                  : payload.device ? *payload.device
                                                   : "без имени");
    }
    // Starts from the first code too, so this device itself may be the server. The first match
    // wins, and one without a hostname is called "server".
    for (const auto& code : bundle.codes) {
        if (code.payload.device == "server") {
            accepted.server_host = code.payload.hostname ? *code.payload.hostname : "server";
            break;
        }
    }
    // The server address and access token are fields of the text itself, not of a code.
    accepted.server_url = enroll::field(text, "server");
    accepted.token = enroll::field(text, "token");
    return accepted;
}

std::optional<std::filesystem::path> settings_file(const Environment& environment) {
    if (!environment.home)
        return std::nullopt;
    return *environment.home / "Library/Application Support/Mirovela" / "network.json";
}

// Neither the access token nor the login key goes into this text. The time is stored as a string
// of seconds, such as "1700000000".
std::string settings_text(const Accepted& accepted, std::int64_t now) {
    OrderedJson settings;
    settings["client"] = text_or_null(accepted.client);
    settings["connected_at"] = std::to_string(now);
    settings["hostname"] = accepted.name;
    settings["login_server"] = "https://" + accepted.host;
    settings["server_host"] = text_or_null(accepted.server_host);
    settings["server_url"] = text_or_null(accepted.server_url);
    return dump(settings);
}

void remember(const Environment& environment, const Accepted& accepted) {
    auto path = settings_file(environment);
    if (!path)
        return;
    std::error_code ignored;
    // An error here needs no check: the file below then fails to open and the flush test catches
    // it.
    std::filesystem::create_directories(path->parent_path(), ignored);
    // Written beside and moved over, so a failed write never leaves half a file.
    auto temporary = path->parent_path() / (".network.json." + std::to_string(::getpid()));
    {
        // The temporary file is in the target's folder, so the rename stays within one file
        // system, and the process id in its name keeps two processes apart. The inner block closes
        // the file before it is moved.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << settings_text(accepted, now_seconds(environment));
        // Flushed by hand because the destructor would swallow a write error and the rename would
        // then put a damaged file in place.
        if (!file.flush()) {
            std::filesystem::remove(temporary, ignored);
            return;
        }
    }
    std::filesystem::rename(temporary, *path, ignored);
    if (ignored)
        std::filesystem::remove(temporary, ignored);
}

Explanation explain(const Accepted& accepted) {
    std::string body =
        "Код проверен. Это устройство — «" + accepted.name + "», сеть " + accepted.host + ".\n\n" +
        "Этот Мак подключён к частной сети — ставить больше ничего не нужно. Адрес сервера и ключ "
        "доступа заполнены: нажмите «Войти».";
    if (!accepted.others.empty()) {
        body += "\n\nОстальные коды в файле — для других устройств: ";
        for (std::size_t i = 0; i < accepted.others.size(); ++i)
            body += (i ? ", " : "") + accepted.others[i];
        body += ".";
    }
    return {"Устройство опознано", body};
}

// Unlike settings_text, this answer carries the access token, so whoever receives it holds the
// key.
std::string outcome_text(const Accepted& accepted) {
    OrderedJson answer;
    answer["title"] = accepted.name;
    answer["host"] = accepted.host;
    answer["others"] = accepted.others;
    answer["server_host"] = text_or_null(accepted.server_host);
    answer["server_url"] = text_or_null(accepted.server_url);
    answer["token"] = text_or_null(accepted.token);
    answer["next_step"] = explain(accepted).body;
    return dump(answer);
}

Json outcome(const Accepted& accepted) {
    // Parsed back from the text so that both forms hold the same fields.
    return Json::parse(outcome_text(accepted));
}

Result<Accepted> accept_enrollment(std::string_view text, std::string_view name,
                                   const Environment& environment, const enroll::Settings& settings,
                                   const net::Pacing& pacing, const net::Progress& progress) {
    // Comes first, so a rejected text starts no process and leaves the network state as it was.
    auto accepted = TRY(accept(text, name, environment, settings));
    auto client = net::binary(environment, "tailscale");
    if (!client)
        return Error{"сетевой клиент не найден в пакете"};
    progress("Поднимаю частную сеть…");
    std::optional<ChildProcess> daemon;
    // A daemon that already answers is reused.
    if (!net::proxy_alive(environment, pacing.proxy_probe_limit))
        daemon = net::spawn_daemon(environment, pacing); // left running whatever the outcome
    progress("Вхожу в сеть по коду…");
    auto control = net::socket(environment);
    if (!control)
        return Error{"некуда положить состояние сети"};

    auto joined =
        run_process({.program = *client,
                     .arguments = {"--socket=" + control->string(), "up",
                                   "--login-server=" + accepted.login_server, "--authkey=" + accepted.authkey,
                                   "--hostname=" + accepted.name, "--accept-dns=true", "--timeout=60s"}});
    // Covers a client that could not be run. One that ran and failed goes on to the status check
    // below.
    if (!joined)
        return Error::with_cause("сеть не запустилась", joined.error().message);

    // A failed exit is not final: "up" may run into its 60-second limit while the login still goes
    // through, so the daemon's state is asked before giving up.
    bool registered = joined->succeeded();
    if (!registered) {
        progress("Проверяю, зарегистрировалось ли устройство…");
        // Stops at the first running state. The pause follows each unsuccessful look, the last
        // included: 5 rounds with a 2-second pause wait 10 seconds besides the status calls.
        for (int round = 0; round < pacing.status_rounds && !registered; ++round) {
            auto output = status_output(environment);
            registered = output && reports_running(*output);
            if (!registered)
                std::this_thread::sleep_for(pacing.status_pause);
        }
    }
    if (!registered) {
        // Logs out so that a half-finished login does not linger. Its result is ignored, and the
        // message below is drawn from what "up" printed.
        if (auto program = net::binary(environment, "tailscale")) [[maybe_unused]]
            auto ignored =
                run_process({.program = *program, .arguments = {"--socket=" + control->string(), "logout"}});
        return Error{join_failure(joined->standard_error, joined->standard_output)};
    }
    // Reached only once the device is registered. Neither write reports failure, so a full disk
    // does not turn a successful join into an error.
    write_joined_marker(environment);
    remember(environment, accepted);
    return accepted;
}

} // namespace mirovela::join
