// Joining the private network with an enrollment text, and the settings file that remembers where
// the server is.
#pragma once

#include "net/enroll.h"
#include "net/net.h"
#include "support/environment.h"
#include "support/json.h"
#include "support/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirovela::join {

struct Accepted {
    std::string name;
    std::string host;
    std::vector<std::string> others;
    std::string authkey;
    std::string login_server;
    std::optional<std::string> client;
    std::optional<std::string> server_host;
    std::optional<std::string> server_url;
    std::optional<std::string> token;
};

struct Explanation {
    std::string title;
    std::string body;
};

// The device name the computer's name gives: lower case, every character other than a-z and 0-9
// a "-", no "-" at either end; "mirovela" when nothing is left.
std::string device_name_from_computer_name(std::string_view computer_name);

// Checks the codes of the text and builds what a join needs. `name` may be empty.
Result<Accepted> accept(std::string_view text, std::string_view name, const Environment& environment,
                        const enroll::Settings& settings);

// HOME/Library/Application Support/Mirovela/network.json, or none without HOME.
std::optional<std::filesystem::path> settings_file(const Environment& environment);
// The compact settings file's content, members in their fixed order; never the keys.
std::string settings_text(const Accepted& accepted, std::int64_t now_seconds);
// Writes network.json whole; failures are silent.
void remember(const Environment& environment, const Accepted& accepted);
Explanation explain(const Accepted& accepted);

// The answer of accept_enrollment as compact JSON (members in their fixed order).
std::string outcome_text(const Accepted& accepted);
Json outcome(const Accepted& accepted);

// The answer to a join asked for while another one is still running.
inline constexpr std::string_view join_already_running =
    "Подключение к сети уже выполняется — дождитесь его окончания";

// Checks the codes, brings the daemon up, joins and remembers the settings.
Result<Accepted> accept_enrollment(std::string_view text, std::string_view name,
                                   const Environment& environment, const enroll::Settings& settings,
                                   const net::Pacing& pacing, const net::Progress& progress);

std::int64_t now_seconds(const Environment& environment);

} // namespace mirovela::join
