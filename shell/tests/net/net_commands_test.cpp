/*
 * Drives the network commands the way the application does, by name and JSON arguments through the
 * command table, and checks their answers, the events they emit and what they leave on disk. Each
 * test gets a Shell wired to a FakeNetwork, so no real client or daemon runs. Most commands can be
 * called and awaited in one go; a join answers from another thread, so the fixture turns the
 * answer into a future and guards the event list with a mutex.
 */
#include "app/command_list.h"
#include "app/setup_hooks.h"
#include "net/accept.h"
#include "net_test_support.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace mirovela {
namespace {

namespace fs = std::filesystem;

// The shell holds its own environment, assigned in SetUp, so a test that changes
// network.environment later has to assign it to the shell again.
class NetworkCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        shell.environment = network.environment;
        shell.network.enrollment = testing::test_settings();
        shell.network.pacing.proxy_pause = std::chrono::milliseconds(20);
        shell.network.pacing.status_pause = std::chrono::milliseconds(5);
        // A join emits from a pool thread while the test may be reading the list, hence the lock.
        shell.facilities.emit = [this](std::string_view event, const Json& payload) {
            std::lock_guard lock(events_mutex);
            events.push_back({std::string(event), payload});
        };
    }
    // Starts the command; the answer may come from another thread (a join runs on the pool).
    std::future<CommandResult> start(std::string_view name, const Json& arguments) {
        // The promise is shared with the answer callback because start returns before a join has
        // finished. A local promise would be gone by the time the answer came.
        auto answer = std::make_shared<std::promise<CommandResult>>();
        auto future = answer->get_future();
        // Tasks given to this runner are executed on the spot, since the test has no event loop to
        // post them to.
        table.dispatch(
            name, arguments, [](std::function<void()> task) { task(); },
            [answer](CommandResult result) { answer->set_value(std::move(result)); });
        return future;
    }
    // Blocks until the command answers, so it is not for a join that the test itself must release;
    // use start for that.
    CommandResult call(std::string_view name, const Json& arguments) { return start(name, arguments).get(); }
    // Returns a copy made under the lock, which can be compared while a join is still adding
    // events.
    std::vector<std::pair<std::string, Json>> seen_events() {
        std::lock_guard lock(events_mutex);
        return events;
    }
    fs::path settings_path() const {
        return *network.environment.home / "Library/Application Support/Mirovela/network.json";
    }

    testing::FakeNetwork network;
    Shell shell;
    // Built from shell, so it has to be declared after it. SetUp fills the shell later still, so
    // its values count for whatever the commands read when they run.
    CommandTable table = make_command_table(shell);
    std::mutex events_mutex;
    std::vector<std::pair<std::string, Json>> events;
};

TEST_F(NetworkCommands, peers_and_peer_address_answer_from_the_status_and_never_fail) {
    EXPECT_EQ(call("peers", Json::object()).value(), Json::array()); // the client has no status yet
    // The trailing dot of the DNS name is dropped in the answer. The lookup ignores letter case
    // and compares the first label: "Mac-Mini.local" finds "mac-mini.tail.ts.net".
    network.set_status(
        R"({"Peer":{"k1":{"DNSName":"mac-mini.tail.ts.net.","TailscaleIPs":["100.64.0.7"]}}})");
    EXPECT_EQ(call("peers", Json::object()).value(),
              Json::parse(R"([["mac-mini.tail.ts.net","100.64.0.7"]])"));
    EXPECT_EQ(call("peer_address", {{"host", "Mac-Mini.local"}}).value(), "100.64.0.7");
    // An unknown host is a successful answer of null; an error is kept for arguments that cannot
    // be decoded, as in the next call.
    EXPECT_EQ(call("peer_address", {{"host", "studio"}}).value(), nullptr);
    auto missing = call("peer_address", Json::object());
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("host"), std::string::npos);
    fs::remove(network.resources() / "tailscale");
    // With the client program gone the answers are the same as with no status: an empty list and
    // null.
    EXPECT_EQ(call("peers", Json::object()).value(), Json::array());
    EXPECT_EQ(call("peer_address", {{"host", "mac-mini"}}).value(), nullptr);
}

TEST_F(NetworkCommands, saved_server_answers_null_without_settings) {
    EXPECT_EQ(call("saved_server", Json::object()).value(), nullptr);
    // An empty server_url counts as not set, and the address is built from the host with port
    // 8000.
    testing::write_file(settings_path(), R"({"server_url":"","server_host":"mac-mini"})");
    EXPECT_EQ(call("saved_server", Json::object()).value(), "http://mac-mini:8000");
}

TEST_F(NetworkCommands, bridge_to_refuses_bad_ports_without_touching_the_relay) {
    // Above the 16-bit range, a string, negative, and missing: the port is checked before the
    // relay starts, so a bad request leaves no listener behind.
    for (const Json& arguments :
         {Json{{"host", "mac-mini"}, {"port", 70000}}, Json{{"host", "mac-mini"}, {"port", "8000"}},
          Json{{"host", "mac-mini"}, {"port", -1}}, Json{{"host", "mac-mini"}}}) {
        auto answer = call("bridge_to", arguments);
        ASSERT_FALSE(answer.ok()) << arguments;
        EXPECT_NE(answer.error().message.find("port"), std::string::npos);
        EXPECT_FALSE(shell.network.relay.started());
    }
    auto url = call("bridge_to", {{"host", "mac-mini"}, {"port", 8000}});
    // The answer points to the local relay port, not to the requested 8000, which is the port on
    // the other side.
    EXPECT_EQ(url.value(), "http://127.0.0.1:" + std::to_string(network.environment.relay_port));
    EXPECT_TRUE(shell.network.relay.started());
}

TEST_F(NetworkCommands, accept_enrollment_reports_progress_then_answers_the_outcome) {
    auto code = testing::signed_code(testing::good_payload({{"device", "server"}, {"hostname", "mac-mini"}}));
    auto missing_name = call("accept_enrollment", {{"text", code}});
    ASSERT_FALSE(missing_name.ok());
    EXPECT_NE(missing_name.error().message.find("name"), std::string::npos);
    // The missing name is caught while the arguments are decoded, before the join reports its
    // first step.
    EXPECT_TRUE(events.empty());

    auto outcome = call("accept_enrollment", {{"text", code + "\ntoken: key-1"}, {"name", "laptop"}});
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    // The list is read without the lock here: call has returned, so the join's events were emitted
    // before its answer.
    EXPECT_EQ(events,
              (std::vector<std::pair<std::string, Json>>{{"enroll-progress", "Поднимаю частную сеть…"},
                                                         {"enroll-progress", "Вхожу в сеть по коду…"}}));
    // The typed name wins over "mac-mini" from the code, which still supplies server_host because
    // the device is "server". No server line in the text leaves server_url null.
    EXPECT_EQ(outcome.value()["title"], "laptop");
    EXPECT_EQ(outcome.value()["server_host"], "mac-mini");
    EXPECT_EQ(outcome.value()["token"], "key-1");
    EXPECT_EQ(outcome.value()["server_url"], nullptr);
    EXPECT_TRUE(outcome.value()["next_step"].get<std::string>().starts_with("Код проверен."));

    auto refused = call("accept_enrollment", {{"text", "no code here"}, {"name", ""}});
    EXPECT_EQ(refused.error().message, "Неверный код");
}

// The join runs off the thread that asked: its progress is seen while the join call still runs,
// the answer comes only once that call ends, and a second join meanwhile is refused.
TEST_F(NetworkCommands, a_join_reports_progress_while_it_runs_and_refuses_a_second_one) {
    auto code = testing::signed_code(testing::good_payload());
    // The fake client's join call waits until the test creates "release".
    testing::write_file(network.resources() / "tailscale-up.json", R"({"exit":0,"wait_for":"release"})");
    // start has to return although the client is held up; a join run on this thread would block
    // here for good.
    auto joining = start("accept_enrollment", {{"text", code}, {"name", "laptop"}});

    auto waiting = network.resources() / "tailscale-up.waiting";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The fake client leaves this file when it begins to wait. The deadline turns a join that
    // never gets there into a failure instead of a hang.
    while (!fs::exists(waiting) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(waiting)) << "the join call never started";
    EXPECT_EQ(seen_events(),
              (std::vector<std::pair<std::string, Json>>{{"enroll-progress", "Поднимаю частную сеть…"},
                                                         {"enroll-progress", "Вхожу в сеть по коду…"}}));
    // A zero wait only asks whether the answer is there; timeout means the join is still running.
    EXPECT_EQ(joining.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    // The refusal must come at once. "release" does not exist yet, so a second join queued behind
    // the first would never be answered and this call would hang.
    auto second = call("accept_enrollment", {{"text", code}, {"name", "other"}});
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message, join::join_already_running);
    auto bad_arguments = call("accept_enrollment", {{"text", code}});
    EXPECT_NE(bad_arguments.error().message.find("name"), std::string::npos); // decoded before the check

    testing::write_file(network.resources() / "release", "");
    auto outcome = joining.get();
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    EXPECT_EQ(outcome.value()["title"], "laptop");
    // Still the two events of the first join: the refused one reported nothing.
    EXPECT_EQ(seen_events().size(), 2u);

    // Once it has answered, the next join runs.
    fs::remove(network.resources() / "tailscale-up.json");
    // Called right after the first answer, so the join must stop counting as running before it
    // answers, or this one would be refused.
    auto again = call("accept_enrollment", {{"text", code}, {"name", "laptop"}});
    EXPECT_TRUE(again.ok()) << again.error().message;
}

TEST_F(NetworkCommands, an_opened_code_is_remembered_and_explained_but_never_joined) {
    auto code = testing::signed_code(testing::good_payload());
    // Each opened address gives its own notice, so the broken one does not stop the other from
    // being accepted.
    auto notices =
        notices_for_opened_urls({code, "mirovela://enroll/broken"},
                                [this](const std::string& text) { return accept_opened_code(shell, text); });
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].title, "Устройство опознано");
    EXPECT_EQ(notices[0].body,
              "Код проверен. Это устройство — «test-host», сеть gateway.mirovela.test.\n\nЭтот Мак "
              "подключён к частной сети — ставить больше ничего не нужно. Адрес сервера и ключ доступа "
              "заполнены: нажмите «Войти».");
    EXPECT_EQ(notices[1].title, "Подключение не выполнено");
    EXPECT_EQ(notices[1].body, "Неверный код");
    // The settings are written at this point already, under the computer's name "test-host" and
    // not the "ivan-laptop" of the code.
    EXPECT_NE(testing::read_file(settings_path()).find(R"("hostname":"test-host")"), std::string::npos);
    // No client call, no daemon and no marker: opening a code never joins the network by itself.
    EXPECT_FALSE(fs::exists(network.resources() / "tailscale-calls.jsonl"));
    EXPECT_EQ(network.daemons_started(), 0);
    EXPECT_FALSE(fs::exists(network.data_dir() / "joined"));
}

TEST_F(NetworkCommands, the_daemon_start_at_launch_reuses_one_that_answers) {
    start_network_daemon(shell);
    EXPECT_EQ(network.daemons_started(), 1);
    EXPECT_TRUE(net::proxy_alive(shell.environment));
    {
        // The inner block releases daemon_mutex before the next start, which may need it.
        std::lock_guard lock(shell.network.daemon_mutex);
        EXPECT_TRUE(shell.network.daemon.has_value());
    }
    // The first daemon still answers on the proxy port, so the count below stays at 1.
    start_network_daemon(shell);
    EXPECT_EQ(network.daemons_started(), 1);

    // Without the daemon program nothing starts and nothing is said.
    network.stop_daemons();
    fs::remove(network.resources() / "tailscaled");
    shell.environment = network.environment;
    start_network_daemon(shell);
    // stop_daemons has cleared the pid list, so 0 means that nothing was started since.
    EXPECT_EQ(network.daemons_started(), 0);
}

} // namespace
} // namespace mirovela
