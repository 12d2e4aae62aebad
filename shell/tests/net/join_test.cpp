/*
 * Takes an enrollment text through the whole join: checking its codes, starting the daemon,
 * calling the client, then writing the settings file and the text shown to the user. The client
 * and daemon are fake programs steered by files: a test writes the status or the answer to "up",
 * joins, and reads back the recorded calls. The signed codes are shared between tests, while the
 * network, the pacing and the progress list are new for each test. Where one test joins repeatedly
 * and counts calls, it deletes the call record in between, or the counts would add up.
 */
#include "net/accept.h"
#include "net_test_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirovela {
namespace {

namespace fs = std::filesystem;
using testing::good_payload;
using testing::read_file;
using testing::write_file;

using testing::now;
// A join stops at these two steps when "up" succeeds at once, and also when the client cannot be
// run or there is no home folder to keep the state in.
const std::vector<std::string> first_two_steps = {"Поднимаю частную сеть…", "Вхожу в сеть по коду…"};
// The third step is reported once "up" has failed and the join turns to asking for the status,
// whether or not a later round then saves it.
const std::vector<std::string> all_three_steps = {"Поднимаю частную сеть…", "Вхожу в сеть по коду…",
                                                  "Проверяю, зарегистрировалось ли устройство…"};

// Signing needs a Node process, so the codes are kept in a static list and reused, while
// googletest builds the other members anew for each test. Change pacing or the environment freely
// in a test: the next one starts from SetUp again.
class Joining : public ::testing::Test {
  protected:
    // Signed once, on first use; a failure to sign fails the test instead of skipping it.
    static void sign_all() {
        // The order here fixes the indexes used by the accessors below, so a new request belongs
        // at the end. Signing comes before the list is touched: if it throws, the list stays empty
        // and the next test's SetUp tries again.
        auto parts = testing::sign_with_node({
            {good_payload().dump()},
            {good_payload({{"device", "server"}, {"hostname", "mac-mini"}, {"authkey", "tskey-auth-k2"}})
                 .dump()},
            {good_payload({{"hostname", nullptr}, {"device", "phone"}, {"authkey", "tskey-auth-k3"}}).dump()},
            {good_payload({{"hostname", nullptr}, {"device", nullptr}, {"client", nullptr}}).dump()},
            {good_payload({{"hostname", nullptr}, {"device", "server"}}).dump()},
        });
        // Starts from an empty list, so the indexes match the requests above.
        codes() = {};
        for (const auto& part : parts)
            codes().push_back(part.code());
    }
    // A local static outlives each fixture object, which is what lets tests share the codes and
    // lets the accessors return references.
    static std::vector<std::string>& codes() {
        static std::vector<std::string> signed_codes;
        return signed_codes;
    }
    // The accessors index without a check; they rely on SetUp having signed the codes or ended the
    // test.
    const std::string& laptop() const { return codes()[0]; }
    const std::string& server() const { return codes()[1]; }
    const std::string& phone() const { return codes()[2]; }
    const std::string& anonymous() const { return codes()[3]; }
    const std::string& unnamed_server() const { return codes()[4]; }

    // A fatal failure in SetUp keeps the test body from running, so no test reaches an accessor
    // with an empty list.
    void SetUp() override {
        if (codes().empty())
            ASSERT_NO_THROW(sign_all());
        // A fixed clock makes connected_at predictable, so the settings file can be compared as a
        // whole string.
        network.environment.now = [] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(now));
        };
        // Short pauses keep the retries quick: at 5 ms a round, 30 status rounds pause for about
        // 150 ms in all.
        pacing.proxy_pause = std::chrono::milliseconds(20);
        pacing.status_pause = std::chrono::milliseconds(5);
    }

    // Runs one complete join and forgets the steps of the one before, so progress describes the
    // latest call alone. An empty name makes the device name come from the computer name.
    Result<join::Accepted> join(const std::string& text, const std::string& name = "") {
        progress.clear();
        return join::accept_enrollment(text, name, network.environment, testing::test_settings(), pacing,
                                       [this](const std::string& step) { progress.push_back(step); });
    }
    // Dereferences home unchecked, so it must not be called after a test has reset home.
    fs::path settings_path() const {
        return *network.environment.home / "Library/Application Support/Mirovela/network.json";
    }

    // Its destructor stops the daemons that a join has started, so tests need not do it themselves
    // at the end.
    testing::FakeNetwork network;
    net::Pacing pacing;
    std::vector<std::string> progress;
};

TEST_F(Joining, a_join_that_succeeds_at_once_records_the_settings_and_answers_the_outcome) {
    // The status says "Stopped", yet the join succeeds with a single client call: a successful
    // "up" is enough and no status round follows.
    network.set_status(R"({"BackendState":"Stopped"})");
    auto joined = join("server: http://mac-mini:8000\ntoken: secret-token\n" + laptop() + "\n" + server(),
                       "  Рабочий Мак ");
    ASSERT_TRUE(joined.ok()) << joined.error().message;
    EXPECT_EQ(progress, first_two_steps);

    auto socket = (network.data_dir() / "socket").string();
    auto calls = network.client_calls();
    ASSERT_EQ(calls.size(), 1u);
    // The typed name loses its outer spaces but keeps its Cyrillic letters and inner space. Only a
    // name derived from the computer name is reduced to plain ASCII.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"--socket=" + socket, "up",
                                                  "--login-server=https://gateway.mirovela.test",
                                                  "--authkey=tskey-auth-k1", "--hostname=Рабочий Мак",
                                                  "--accept-dns=true", "--timeout=60s"}));

    // Compared as text, so key order and spacing count too. connected_at is written as a string,
    // and server_host comes from the second code, the one whose device is "server".
    EXPECT_EQ(
        read_file(settings_path()),
        R"({"client":"desktop","connected_at":"1797292800","hostname":"Рабочий Мак",)"
        R"("login_server":"https://gateway.mirovela.test","server_host":"mac-mini","server_url":"http://mac-mini:8000"})");
    // The settings file stays on disk after the join, so neither the auth key nor the access token
    // may end up in it. The token is handed on in the outcome text below.
    EXPECT_EQ(read_file(settings_path()).find("tskey"), std::string::npos);
    EXPECT_EQ(read_file(settings_path()).find("secret-token"), std::string::npos);
    EXPECT_EQ(read_file(network.data_dir() / "joined"), "1");

    EXPECT_EQ(
        join::outcome_text(*joined),
        R"({"title":"Рабочий Мак","host":"gateway.mirovela.test","others":["mac-mini"],"server_host":"mac-mini",)"
        R"("server_url":"http://mac-mini:8000","token":"secret-token","next_step":"Код проверен. Это устройство — )"
        R"(«Рабочий Мак», сеть gateway.mirovela.test.\n\nЭтот Мак подключён к частной сети — ставить больше )"
        R"(ничего не нужно. Адрес сервера и ключ доступа заполнены: нажмите «Войти».\n\nОстальные коды в файле )"
        R"(— для других устройств: mac-mini."})");

    // The daemon was started with its five arguments, its output going to the log.
    EXPECT_EQ(network.daemons_started(), 1);
    auto log = read_file(network.data_dir() / "network.log");
    // The search text ends with the closing bracket, so an extra argument after the proxy port
    // would fail here too.
    EXPECT_NE(log.find(R"("--tun=userspace-networking","--no-logs-no-support","--socket=)" + socket +
                       R"(","--state=)" + (network.data_dir() / "state").string() +
                       R"(","--outbound-http-proxy-listen=127.0.0.1:)" +
                       std::to_string(network.environment.daemon_proxy_port) + "\"]"),
              std::string::npos)
        << log;
}

TEST_F(Joining, a_failed_join_call_still_succeeds_when_a_status_round_reports_running) {
    // The same state written with and without a space after the colon: the answer has to be
    // understood as JSON, whatever its spacing.
    for (const char* running :
         {R"({"BackendState":"Running"})", R"({"BackendState": "Running", "Self": {}})"}) {
        SCOPED_TRACE(running);
        // client_calls reads the whole record, so without this the second pass would count the
        // first pass's calls as well.
        fs::remove(network.resources() / "tailscale-calls.jsonl");
        network.set_up_answer(1, "", "backend error: context deadline exceeded");
        network.set_status(R"({"BackendState":"Starting"})");
        // The third status round gets this answer while the earlier ones see "Starting", which
        // gives one "up" and three rounds: 4 calls.
        write_file(network.resources() / "tailscale-status.json.3", running);
        auto joined = join(laptop());
        ASSERT_TRUE(joined.ok()) << joined.error().message;
        EXPECT_EQ(progress, all_three_steps);
        auto calls = network.client_calls();
        ASSERT_EQ(calls.size(), 4u); // up and three status rounds; no logout
        // Starts at 1 to pass over "up", and skips the first argument of each call, the socket
        // path.
        for (std::size_t i = 1; i < calls.size(); ++i)
            EXPECT_EQ(std::vector(calls[i].begin() + 1, calls[i].end()),
                      (std::vector<std::string>{"status", "--json"}));
        EXPECT_EQ(read_file(network.data_dir() / "joined"), "1");
        EXPECT_TRUE(fs::exists(settings_path()));
    }
}

TEST_F(Joining, a_join_that_never_registers_is_undone_and_explained_by_what_the_client_said) {
    struct Case {
        std::string standard_output;
        std::string standard_error;
        std::string error;
    };
    // The reason is looked for in both output streams and in any letter case: "key was USED" on
    // one and "already" on the other together mean a used code, while "already" without "used"
    // gets the general text. A complaint about the key wins over a connection problem, as
    // "preauth" with "timeout" shows.
    const std::vector<Case> cases = {
        {"", "invalid pre auth key", "Код недействителен — скорее всего, уже использован. Запросите новый"},
        {"PreAuth key expired", "", "Код недействителен — скорее всего, уже использован. Запросите новый"},
        {"key was USED", "already", "Код уже использован — запросите новый"},
        {"", "already registered", "Не удалось войти в сеть. Попробуйте ещё раз или запросите новый код"},
        {"", "Unsupported client", "Обновите приложение: сервер сети не принимает эту версию"},
        {"", "client VERSION too old", "Обновите приложение: сервер сети не принимает эту версию"},
        {"", "Timeout waiting for server", "Не удалось связаться с сервером, проверьте интернет"},
        {"could not CONNECT to control", "", "Не удалось связаться с сервером, проверьте интернет"},
        {"preauth", "timeout", "Код недействителен — скорее всего, уже использован. Запросите новый"},
        {"", "", "Не удалось войти в сеть. Попробуйте ещё раз или запросите новый код"},
        {"сервер ответил: Key Already Used", "", "Код уже использован — запросите новый"},
    };
    // A state that never becomes "Running" makes each join use up its rounds.
    network.set_status(R"({"BackendState":"NeedsLogin"})");
    pacing.status_rounds = 2; // the full 30 rounds run once, below
    for (const auto& test : cases) {
        SCOPED_TRACE(test.standard_error + "|" + test.standard_output);
        fs::remove(network.resources() / "tailscale-calls.jsonl");
        network.set_up_answer(1, test.standard_output, test.standard_error);
        auto joined = join(laptop());
        ASSERT_FALSE(joined.ok());
        EXPECT_EQ(joined.error().message, test.error);
        EXPECT_EQ(progress, all_three_steps);
        auto calls = network.client_calls();
        // One "up", two status rounds and one logout. The logout comes last because it undoes the
        // attempt after the rounds have run out.
        ASSERT_EQ(calls.size(), 1u + 2u + 1u);
        EXPECT_EQ(calls.back(), (std::vector<std::string>{
                                    "--socket=" + (network.data_dir() / "socket").string(), "logout"}));
        // A failed join leaves neither settings nor marker, so nothing later can take the device
        // for a joined one.
        EXPECT_FALSE(fs::exists(settings_path()));
        EXPECT_FALSE(fs::exists(network.data_dir() / "joined"));
    }

    // Takes the default from a fresh Pacing, so the count below, 1 + 30 + 1 = 32 calls, checks the
    // real number of rounds and fails if that default changes.
    pacing.status_rounds = net::Pacing{}.status_rounds;
    fs::remove(network.resources() / "tailscale-calls.jsonl");
    EXPECT_FALSE(join(laptop()).ok());
    EXPECT_EQ(network.client_calls().size(), 1u + 30u + 1u);
}

TEST_F(Joining, refusals_before_the_join_call_have_their_own_texts) {
    // A refused code: no progress at all.
    auto refused = join("mirovela://enroll/no-dot-here");
    // The code is checked before anything is reported or started.
    EXPECT_EQ(refused.error().message, "Неверный код");
    EXPECT_TRUE(progress.empty());

    // No client program in the bundle.
    fs::remove(network.resources() / "tailscale");
    // The missing client is noticed before the first step too, so the user sees no progress for a
    // join that cannot happen.
    auto no_client = join(laptop());
    EXPECT_EQ(no_client.error().message, "сетевой клиент не найден в пакете");
    EXPECT_TRUE(progress.empty());

    // A client that cannot be run.
    write_file(network.resources() / "tailscale", "not a program");
    // The remove above took away the symlink itself, so this is a plain file in the test's folder.
    // With the link still there, the write would have gone through it into the shared fake
    // program. Without an execute bit the file cannot be run, even by root.
    fs::permissions(network.resources() / "tailscale", fs::perms::owner_read | fs::perms::owner_write);
    auto not_runnable = join(laptop());
    ASSERT_FALSE(not_runnable.ok());
    // Only the fixed beginning is compared, because what follows depends on why the program could
    // not be run.
    EXPECT_TRUE(not_runnable.error().message.starts_with("сеть не запустилась: "))
        << not_runnable.error().message;
    EXPECT_EQ(progress, first_two_steps);
    // Stops the daemon left by the join above and clears the pid list, so that the count of 0
    // below speaks for the last join alone.
    network.stop_daemons();

    // Without HOME nothing is started and there is nowhere to keep the state.
    fs::remove(network.resources() / "tailscale");
    // Puts the client back, so that the missing home is what refuses the join and not the missing
    // program.
    fs::create_symlink(FAKE_TAILSCALE, network.resources() / "tailscale");
    network.environment.home.reset();
    auto homeless = join(laptop());
    EXPECT_EQ(homeless.error().message, "некуда положить состояние сети");
    EXPECT_EQ(progress, first_two_steps);
    EXPECT_EQ(network.daemons_started(), 0);
    // None of the four joins got as far as running the fake client, so its record was never
    // created.
    EXPECT_FALSE(fs::exists(network.resources() / "tailscale-calls.jsonl"));
}

TEST_F(Joining, a_daemon_that_already_answers_is_used_as_it_is) {
    // This socket listens but never accepts. The kernel completes the connection from the backlog,
    // and that is enough for proxy_alive to count the port as answering.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(network.environment.daemon_proxy_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    EXPECT_TRUE(net::proxy_alive(network.environment));
    auto joined = join(laptop());
    EXPECT_TRUE(joined.ok());
    // The join found the port answering and started no daemon of its own.
    EXPECT_EQ(network.daemons_started(), 0);
    ::close(listener);
    EXPECT_FALSE(net::proxy_alive(network.environment));
}

TEST_F(Joining, the_daemon_log_grows_across_runs) {
    // The first daemon must be gone before the second run, since both use the same proxy port.
    for (int run = 1; run <= 2; ++run) {
        auto daemon = net::spawn_daemon(network.environment, pacing);
        ASSERT_TRUE(daemon);
        EXPECT_TRUE(net::proxy_alive(network.environment));
        daemon->kill();
    }
    auto log = read_file(network.data_dir() / "network.log");
    // The first and last match differ only if the phrase occurs at least twice, so the second
    // start added to the log. A log without the phrase fails as well, because both searches then
    // return npos.
    EXPECT_NE(log.find("started with"), log.rfind("started with"));

    fs::remove(network.resources() / "tailscaled");
    EXPECT_FALSE(net::spawn_daemon(network.environment, pacing));
    // The data folder and the socket path both hang on home, so without it they answer empty
    // instead of inventing a place.
    network.environment.home.reset();
    EXPECT_FALSE(net::data_dir(network.environment));
    EXPECT_FALSE(net::socket(network.environment));
}

TEST_F(Joining, a_second_join_replaces_the_settings_file_whole) {
    ASSERT_TRUE(join("server: http://first:8000\n" + server() + "\n" + laptop()).ok());
    EXPECT_NE(read_file(settings_path()).find("http://first:8000"), std::string::npos);
    // Moves the clock on by 60 seconds, from 1797292800 to 1797292860, so the second file cannot
    // be mistaken for the first.
    network.environment.now = [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(now + 60));
    };
    // This code has no client, device or hostname, and its text has no server line. The nulls
    // below show that nothing from the first join is carried over.
    ASSERT_TRUE(join(anonymous(), "second").ok());
    EXPECT_EQ(read_file(settings_path()),
              R"({"client":null,"connected_at":"1797292860","hostname":"second",)"
              R"("login_server":"https://gateway.mirovela.test","server_host":null,"server_url":null})");
}

TEST_F(Joining, accepted_codes_name_the_server_and_the_other_devices) {
    struct Case {
        std::string what;
        std::string text;
        std::vector<std::string> others;
        std::optional<std::string> server_host;
    };
    // The first code is the device's own and is left out of others. Another device is named by its
    // hostname, else by its device value, else as "без имени". The server's host comes from the
    // code whose device is "server", even when that is the device's own.
    const std::vector<Case> cases = {
        {"three codes, the second for the server",
         laptop() + "\n" + server() + "\n" + phone(),
         {"mac-mini", "phone"},
         "mac-mini"},
        {"a server code without a host name", unnamed_server() + "\n" + anonymous(), {"без имени"}, "server"},
        {"the device's own code can be the server's", server(), {}, "mac-mini"},
        {"no server code", laptop(), {}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Calls accept directly, so only the reading of the codes is tested and no "up" call is
        // involved.
        auto accepted = join::accept(test.text, "name", network.environment, testing::test_settings());
        ASSERT_TRUE(accepted.ok()) << accepted.error().message;
        EXPECT_EQ(accepted->others, test.others);
        EXPECT_EQ(accepted->server_host, test.server_host);
        EXPECT_EQ(accepted->server_url, std::nullopt);
        EXPECT_EQ(accepted->token, std::nullopt);
    }
}

TEST_F(Joining, without_a_typed_name_the_computer_name_gives_the_device_name) {
    struct Case {
        std::string machine_info; // empty: no pretty name
        std::string host_name;
        std::string device_name;
    };
    // A pretty name may be quoted either way or escaped with a backslash. When one is present the
    // host name is not asked, even if nothing usable remains: "Мой Мак" gives "mirovela", not
    // "ignored". The host name counts when the file has no pretty name.
    const std::vector<Case> cases = {
        {"PRETTY_HOSTNAME=\"Ivan's MacBook Pro\"\n", "ignored", "ivan-s-macbook-pro"},
        {"CHASSIS=laptop\nPRETTY_HOSTNAME='Мой Мак'\n", "ignored", "mirovela"},
        {"PRETTY_HOSTNAME=Studio\\ 2\n", "ignored", "studio-2"},
        {"", "build-box.example", "build-box-example"},
        {"PRETTY_HOSTNAME=\n", "", "mirovela"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.machine_info);
        write_file(network.environment.machine_info, test.machine_info);
        network.environment.host_name = [name = test.host_name] { return name; };
        // A name of blanks counts as no name. The code carries the hostname "ivan-laptop", but the
        // computer name decides.
        auto accepted = join::accept(laptop(), " \t", network.environment, testing::test_settings());
        ASSERT_TRUE(accepted.ok());
        EXPECT_EQ(accepted->name, test.device_name);
    }
    // Letters are lowered, each other character becomes one dash, and dashes at the ends are cut,
    // so "Mac mini (2)" gives "mac-mini--2". The count goes by characters, not bytes: "é" and the
    // space in "Café Noir" make two dashes. A result with nothing left, or a name that is not
    // valid UTF-8, gives "mirovela".
    const std::vector<std::pair<std::string, std::string>> derivations = {
        {"Ivan's MacBook Pro", "ivan-s-macbook-pro"},
        {"Иван Мак", "mirovela"},
        {"  --Mac mini (2)--  ", "mac-mini--2"},
        {"Café Noir", "caf--noir"},
        {"\xe2\x84\xaaitchen", "kitchen"}, // KELVIN SIGN lowers to k
        {"bad \xff utf-8", "mirovela"},
        {"", "mirovela"},
    };
    for (const auto& [computer_name, device_name] : derivations)
        EXPECT_EQ(join::device_name_from_computer_name(computer_name), device_name) << computer_name;
}

TEST_F(Joining, explain_lists_the_other_devices_only_when_there_are_some) {
    join::Accepted accepted{.name = "mac", .host = "gateway.mirovela.test"};
    auto alone = join::explain(accepted);
    EXPECT_EQ(alone.title, "Устройство опознано");
    EXPECT_EQ(alone.body,
              "Код проверен. Это устройство — «mac», сеть gateway.mirovela.test.\n\nЭтот Мак подключён к "
              "частной сети — ставить больше ничего не нужно. Адрес сервера и ключ доступа заполнены: "
              "нажмите «Войти».");
    // The same value with two more devices: the list is added as a last paragraph, joined by
    // commas.
    accepted.others = {"mac-mini", "phone"};
    EXPECT_TRUE(join::explain(accepted).body.ends_with(
        "«Войти».\n\nОстальные коды в файле — для других устройств: mac-mini, phone."));
}

} // namespace
} // namespace mirovela
