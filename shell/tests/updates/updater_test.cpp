/*
 * Drives the updater from check to restart against a local HTTP server, real minisign keys and
 * real tar packages, all inside one temporary folder. A test publishes a manifest and a package,
 * builds an Updater through the fixture, calls fetch_update() to make a version pending and then
 * install_update() with that version. The hooks record emitted statuses, spawned tasks and
 * restarts instead of touching a real application. Refusals are judged by their message, by the
 * executable's content and by what stays pending. The last tests use the minisign reader directly.
 */
#include "support/files.h"
#include "support/process.h"
#include "testing/http_server.h"
#include "testing/temporary_folder.h"
#include "updates/minisign.h"
#include "updates/package.h"
#include "updates/updater.h"

#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

namespace mirovela::updates {
namespace {

using namespace std::chrono_literals;
using mirovela::testing::HttpAnswer;
using mirovela::testing::HttpRequest;
using mirovela::testing::HttpServer;
using mirovela::testing::read_file;
using mirovela::testing::TemporaryFolder;
using mirovela::testing::write_file;

// The manifest key under which publish() puts the usable package; the updater is given the same
// value, so the two must stay equal.
constexpr char target[] = "linux-x86_64";
constexpr char old_program[] = "#!/bin/sh\necho 1.2.3\n";
constexpr char new_program[] = "#!/bin/sh\necho 1.2.4\n";

std::string base64(const std::string& bytes) {
    // The macro counts the terminating zero that sodium also writes: 3 bytes need 5 characters, of
    // which 4 remain after the resize below.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating zero
    return text;
}

// Returns void because the ASSERT macros need it. A failure leaves only this function: the test is
// marked failed, but the caller goes on.
void run(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    auto finished = run_process({.program = program, .arguments = arguments});
    ASSERT_TRUE(finished.ok()) << finished.error().message;
    ASSERT_TRUE(finished->succeeded()) << finished->standard_error;
}

// A minisign key pair made by the real minisign program.
struct SigningKey {
    std::filesystem::path secret;
    std::string setting; // base64 of the public key file, as the build setting holds it

    SigningKey(const TemporaryFolder& folder, const std::string& name) : secret(folder / (name + ".key")) {
        // -W makes a key without a password, so neither this call nor the later signing stops to
        // ask for one. -f allows an existing key file to be overwritten.
        run("/usr/bin/minisign",
            {"-G", "-W", "-f", "-p", (folder / (name + ".pub")).string(), "-s", secret.string()});
        // The whole public key file is encoded, its comment line included, not just the line with
        // the key.
        setting = base64(read_file(folder / (name + ".pub")));
    }

    // The signature file's text in base64, as the manifest carries it.
    std::string sign(const std::filesystem::path& file, bool legacy = false) const {
        std::vector<std::string> arguments = {"-S",
                                              "-s",
                                              secret.string(),
                                              "-m",
                                              file.string(),
                                              "-x",
                                              file.string() + ".minisig",
                                              "-t",
                                              "Mirovela test package"};
        if (legacy)
            arguments.insert(arguments.begin() + 1, "-l");
        run("/usr/bin/minisign", arguments);
        // The signature file also stays beside the signed one; the trusted comment test reads it
        // from there.
        return base64(read_file(file.string() + ".minisig"));
    }
};

// Polls `condition` for up to ten seconds.
bool eventually(const std::function<bool()>& condition) {
    // Used where the updater works in the background: the condition is tried first, then every 10
    // ms, and running out of time gives false for the test to assert on.
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(10ms))
        if (condition())
            return true;
    return false;
}

// Each test gets its own folder, keys, server and fake installation. The usual order is publish(),
// updater(), fetch_update(), install_update(); the hooks passed in updater() write their results
// into the members below.
class Updates : public ::testing::Test {
  protected:
    Updates() {
        environment.temp_dir = folder / "tmp";
        // The executable has a folder of its own, so application_folder() can show whether an
        // installation left anything beside it.
        environment.executable = folder / "app" / "mirovela";
        write_file(environment.executable, old_program);
        std::filesystem::permissions(environment.executable, std::filesystem::perms(0755));
        good_package = make_package("good", new_program);
    }

    // A gzip'd tar holding `content` as `entry`.
    std::filesystem::path make_package(const std::string& name, const std::string& content,
                                       const std::string& entry = "mirovela") {
        // Every package name has its own source folder, so packages with the same entry name don't
        // overwrite each other's content.
        auto source = folder / ("source-" + name);
        write_file(source / entry, content);
        auto package = folder / (name + ".tar.gz");
        // With -C the archive holds the bare entry name, such as "mirovela", and not the path of
        // the temporary folder.
        run("/usr/bin/tar", {"-czf", package.string(), "-C", source.string(), entry});
        return package;
    }

    // Publishes a manifest at /latest.json naming the package at /package.tar.gz.
    void publish(const std::string& version, const std::filesystem::path& package,
                 const std::string& signature, const std::string& path = "/latest.json") {
        // The second platform carries a signature that is no signature at all, so a manifest must
        // remain usable when an entry for another system is not.
        Json manifest = {{"version", version},
                         {"notes", "Исправления"},
                         {"pub_date", "2026-12-14T10:00:00Z"},
                         {"platforms",
                          {{target, {{"url", server.url("/package.tar.gz")}, {"signature", signature}}},
                           {"darwin-aarch64", {{"url", server.url("/other.tar.gz")}, {"signature", "x"}}}}}};
        server.answer(path, {.body = manifest.dump(), .content_type = "application/json"});
        // The bytes are read now and always served at the same path, so a test that wants another
        // answer for the package must set it after publish().
        server.answer("/package.tar.gz", {.body = read_file(package)});
    }

    // Each call builds a new Updater and destroys the previous one, so references from earlier
    // calls must not be used any more. Settings are put together here, which means key.setting and
    // environment have to be changed before the call.
    Updater& updater(std::vector<std::string> endpoints = {}) {
        UpdaterSettings settings;
        settings.endpoints =
            endpoints.empty() ? std::vector<std::string>{server.url("/latest.json")} : endpoints;
        settings.public_key = key.setting;
        settings.current_version = "1.2.3";
        settings.target = target;
        // Two delays allow two retries after the first try. They are a millisecond long so that
        // the retry tests can tell "no more attempts" after a short wait.
        settings.retry_delays = {1ms, 1ms};
        settings.restart_delay = 1ms;
        settings.manifest_limits.connect = 2s;
        m_updater = std::make_unique<Updater>(settings, environment,
                                              UpdaterHooks{.emit_status =
                                                               [this](const UpdateInfo& info) {
                                                                   // Statuses may come from a background check or a
                                                                   // failed restart while the test reads, hence the
                                                                   // lock.
                                                                   std::lock_guard lock(mutex);
                                                                   emitted.push_back(info.to_json());
                                                               },
                                                           .spawn =
                                                               [this](std::function<void()> task) {
                                                                   // The task runs at once on the calling thread, so
                                                                   // the counter tells how often the updater asked for
                                                                   // one, and its effects are done when spawn returns.
                                                                   spawned++;
                                                                   task();
                                                               },
                                                           .restart = [this]() -> Result<void> {
                                                               std::lock_guard lock(mutex);
                                                               // Set even when the restart is about to fail: the
                                                               // flag says that a restart was asked for, not that
                                                               // it worked.
                                                               restarted = true;
                                                               restart_signal.notify_all();
                                                               if (restart_fails)
                                                                   return Error{"нет такого файла"};
                                                               return {};
                                                           }});
        return *m_updater;
    }

    size_t requests_for(const std::string& path) const {
        size_t count = 0;
        // requests() gives a copy, so counting is safe while the server goes on recording; each
        // match adds one.
        for (const auto& request : server.requests())
            count += request.path == path;
        return count;
    }
    // Bare file names, so a test can compare with the single expected "mirovela" and notice
    // temporary files left beside it.
    std::vector<std::filesystem::path> application_folder() const {
        std::vector<std::filesystem::path> entries;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "app"))
            entries.push_back(entry.path().filename());
        return entries;
    }

    // The order of the members matters: the key is made inside the folder, so the folder comes
    // first. The updater is declared last and so destroyed first, while the server and everything
    // its hooks touch still exist.
    TemporaryFolder folder;
    SigningKey key{folder, "release"};
    Environment environment;
    HttpServer server;
    std::filesystem::path good_package;

    // Taken by the hooks around emitted, restarted and restart_fails; tests take it when the
    // updater may be working in the background.
    std::mutex mutex;
    std::condition_variable restart_signal;
    std::vector<Json> emitted;
    bool restarted = false;
    bool restart_fails = false; // guarded by mutex
    // Counted without the mutex, therefore atomic.
    std::atomic<int> spawned = 0;

  private:
    std::unique_ptr<Updater> m_updater;
};

TEST_F(Updates, a_check_finds_only_newer_versions_and_reports_each_result) {
    struct Case {
        const char* published;
        // Null stands for "nothing newer"; the key is still expected in the status, with null as
        // its value.
        Json available;
    };
    // The order counts because one updater runs through all cases: 1.2.3 right after v2.0.0 shows
    // that an older find is cleared. 1.2.3-rc.1 comes before the installed 1.2.3 and so is no
    // update, the leading v is dropped, and build metadata stays in the text.
    const Case cases[] = {
        {"1.2.4", "1.2.4"},
        {"1.3.0-beta.1", "1.3.0-beta.1"},
        {"v2.0.0", "2.0.0"},
        {"1.2.3", nullptr},
        {"1.2.3-rc.1", nullptr},
        {"1.2.2", nullptr},
        {"1.2.4+build.9", "1.2.4+build.9"},
    };
    auto& checker = updater();
    for (const auto& [published, available] : cases) {
        publish(published, good_package, key.sign(good_package));
        auto info = checker.fetch_update();
        ASSERT_TRUE(info.ok()) << info.error().message;
        Json expected = {{"currentVersion", "1.2.3"}, {"availableVersion", available}};
        EXPECT_EQ(info->to_json(), expected) << published;
        EXPECT_EQ(emitted.back(), expected);
        EXPECT_EQ(checker.update_info().to_json(), expected)
            << "a check that finds nothing clears the older one";
    }
    // One status for each check, seven in all, including the checks that found nothing.
    EXPECT_EQ(emitted.size(), std::size(cases));
}

TEST_F(Updates, endpoints_are_asked_in_order_with_the_target_and_version_filled_in) {
    // Published only at the address with both placeholders already filled in, so a check can
    // succeed only if the updater replaces them.
    publish("1.2.4", good_package, key.sign(good_package), "/api/app/update/linux-x86_64/1.2.3");
    server.answer("/broken.json", {.status = 500, .body = "oops"});
    // A refused connection and a 500 answer are the two ways the first endpoint fails here; after
    // either, the second must be asked.
    for (const auto& first : {HttpServer::closed_url("/latest.json"), server.url("/broken.json")}) {
        auto& checker = updater({first, server.url("/api/app/update/{{target}}/{{current_version}}")});
        auto info = checker.fetch_update();
        ASSERT_TRUE(info.ok()) << info.error().message;
        EXPECT_EQ(info->available_version, "1.2.4");
    }
    // One request from each round above. The closed address never reaches the server, so the first
    // recorded request is already one to the second endpoint.
    EXPECT_EQ(requests_for("/api/app/update/linux-x86_64/1.2.3"), 2u);
    EXPECT_EQ(server.requests().front().headers["accept"], "application/json");

    // 204 is a valid "no update" and ends the search. If the second endpoint were asked too, it
    // would offer 1.2.4 and the result would not be empty.
    server.answer("/nothing", {.status = 204});
    auto& none =
        updater({server.url("/nothing"), server.url("/api/app/update/{{target}}/{{current_version}}")});
    EXPECT_EQ(none.fetch_update()->available_version, std::nullopt);
}

TEST_F(Updates, failed_checks_say_why_and_keep_the_pending_update) {
    publish("1.2.4", good_package, key.sign(good_package));
    // Nothing is ever set for /elsewhere.json, so it answers 404; once the first manifest is
    // spoiled, no endpoint is left that could save the check.
    auto& checker = updater({server.url("/latest.json"), server.url("/elsewhere.json")});
    ASSERT_TRUE(checker.fetch_update().ok());

    server.answer("/latest.json", {.body = "not json"});
    auto unusable = checker.fetch_update();
    ASSERT_FALSE(unusable.ok());
    EXPECT_TRUE(unusable.error().message.starts_with("Проверка не удалась: ")) << unusable.error().message;
    // A check that fails says nothing about versions, so the earlier find must survive it, unlike
    // a successful check that finds nothing.
    EXPECT_EQ(checker.update_info().available_version, "1.2.4");

    // Replaces the updater behind checker, which must not be used below this line.
    auto& unreachable = updater({HttpServer::closed_url("/a"), HttpServer::closed_url("/b")});
    auto down = unreachable.fetch_update();
    ASSERT_FALSE(down.ok());
    EXPECT_TRUE(down.error().message.starts_with("Проверка не удалась: ")) << down.error().message;

    // An unusable key has its own message, different from that of a failed check, although the
    // manifest published at the default endpoint is broken too.
    for (const char* bad_key : {"", "not a key", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKeHl6Cg=="}) {
        key.setting = bad_key;
        auto unavailable = updater().fetch_update();
        ASSERT_FALSE(unavailable.ok());
        EXPECT_TRUE(unavailable.error().message.starts_with("Обновления недоступны: "))
            << unavailable.error().message;
    }
}

TEST_F(Updates, installing_replaces_the_executable_then_restarts) {
    // Both signature formats of minisign must be accepted, so the whole course runs once for each.
    for (bool legacy : {false, true}) {
        // The first round leaves the new program behind; without this reset the second could pass
        // without installing anything.
        write_file(environment.executable, old_program);
        publish("1.2.4", good_package, key.sign(good_package, legacy));
        auto& installer = updater();
        ASSERT_TRUE(installer.fetch_update().ok());
        auto installed = installer.install_update("1.2.4");
        ASSERT_TRUE(installed.ok()) << installed.error().message;
        EXPECT_EQ(*installed, "Обновление 1.2.4 установлено. Перезапускаю…");
        EXPECT_EQ(read_file(environment.executable), new_program);
        EXPECT_EQ(std::filesystem::status(environment.executable).permissions() &
                      std::filesystem::perms::owner_exec,
                  std::filesystem::perms::owner_exec);
        // No temporary or backup file may stay beside the executable.
        EXPECT_EQ(application_folder(), std::vector<std::filesystem::path>{"mirovela"});
        {
            std::unique_lock lock(mutex);
            // The restart comes after a short delay, from elsewhere than this call. Waiting with a
            // condition also covers a restart that happened before the wait began.
            EXPECT_TRUE(restart_signal.wait_for(lock, 5s, [this] { return restarted; }));
            // Cleared so that the second round waits for its own restart.
            restarted = false;
        }
        // Until the restart nothing else may start.
        EXPECT_EQ(installer.install_update("1.2.4").error().message, "Установка обновления уже идёт");
        EXPECT_EQ(installer.fetch_update().error().message, "Установка обновления уже идёт");
        // The restart hook reported success, so the updater counts as busy until the process is
        // replaced. The next round can install only because updater() makes a fresh one.
        EXPECT_TRUE(installer.pending().installing);
    }
}

TEST_F(Updates, a_refused_or_broken_package_leaves_the_installation_untouched_and_the_update_pending) {
    // A second valid key pair: its signatures are well formed but don't belong to the key in the
    // settings.
    SigningKey other{folder, "other"};
    auto other_file = make_package("other", "#!/bin/sh\necho other\n");
    auto without_program = make_package("empty", new_program, "README");
    auto package_bytes = read_file(good_package);
    auto tampered = package_bytes;
    // Flipping a single bit in the middle keeps the size the same, so only a check of the content
    // can notice.
    tampered[tampered.size() / 2] ^= 0x01;

    struct Case {
        const char* what;
        std::string signature;
        HttpAnswer package;
    };
    const std::string good_signature = key.sign(good_package);
    // Each row breaks one thing. The last package is signed with the right key, so its signature
    // holds and the refusal has to come from the missing program inside. The truncated one
    // announces its full length but ends halfway.
    const std::vector<Case> cases = {
        {"signature of another file", key.sign(other_file), {.body = package_bytes}},
        {"signed with another key", other.sign(good_package), {.body = package_bytes}},
        {"tampered package", good_signature, {.body = tampered}},
        {"truncated download",
         good_signature,
         {.body = package_bytes, .cut_after = package_bytes.size() / 2}},
        {"missing package", good_signature, {.status = 404, .body = "gone"}},
        {"broken signature text", "bm90IGEgc2lnbmF0dXJl", {.body = package_bytes}},
        {"package without the program", key.sign(without_program), {.body = read_file(without_program)}},
    };
    auto& installer = updater();
    for (const auto& [what, signature, package] : cases) {
        publish("1.2.4", good_package, signature);
        // Must follow publish(), which has just put the good package at this path.
        server.answer("/package.tar.gz", package);
        ASSERT_TRUE(installer.fetch_update().ok()) << what;
        auto refused = installer.install_update("1.2.4");
        ASSERT_FALSE(refused.ok()) << what;
        EXPECT_TRUE(refused.error().message.starts_with("Не удалось поставить обновление: ")) << what;
        // More than the fixed beginning, so a reason follows it.
        EXPECT_GT(refused.error().message.size(), std::string("Не удалось поставить обновление: ").size())
            << what;
        // The version is taken out while an installation runs, so a refusal has to put it back for
        // another try.
        EXPECT_EQ(installer.update_info().available_version, "1.2.4") << what;
        EXPECT_FALSE(installer.pending().installing) << what;
        EXPECT_EQ(read_file(environment.executable), old_program) << what;
        EXPECT_EQ(application_folder(), std::vector<std::filesystem::path>{"mirovela"}) << what;
    }
    {
        std::lock_guard lock(mutex);
        // No refused package may lead to a restart; the flag has stayed false through all the
        // cases.
        EXPECT_FALSE(restarted);
    }
    // And another try succeeds once the package is right.
    publish("1.2.4", good_package, good_signature);
    // The same updater is used again, which shows that the failures left no state that blocks it.
    ASSERT_TRUE(installer.fetch_update().ok());
    auto installed = installer.install_update("1.2.4");
    EXPECT_TRUE(installed.ok()) << installed.error().message;
    EXPECT_EQ(read_file(environment.executable), new_program);
}

TEST_F(Updates, a_link_planted_where_the_package_goes_is_refused_and_the_installation_kept) {
    // Whatever is written through one of the planted links would change this file.
    const auto target_of_link = folder / "victim";
    write_file(target_of_link, "someone else's file");
    struct Case {
        const char* what;
        // Planting is put off until the loop has chosen the folder for the case.
        std::function<void()> plant;
    };
    // A function, not a value, because temp_dir changes for each case and the path must follow it.
    const auto updates_folder = [this] { return environment.temp_dir / "Mirovela" / "updates"; };
    const Case cases[] = {
        {"a link in place of the shell's folder",
         [&] {
             std::filesystem::create_directories(folder / "elsewhere");
             std::filesystem::create_directories(environment.temp_dir);
             std::filesystem::create_directory_symlink(folder / "elsewhere",
                                                       environment.temp_dir / "Mirovela");
         }},
        {"links at the names the packages will get",
         [&] {
             std::filesystem::create_directories(updates_folder());
             std::filesystem::permissions(environment.temp_dir / "Mirovela", std::filesystem::perms(0700));
             std::filesystem::permissions(updates_folder(), std::filesystem::perms(0700));
             // The names are made of this process's id and a number, since the updater runs in the
             // test process itself. With id 4711 the links are 4711-0.package to 4711-3.package.
             for (int i = 0; i < 4; ++i)
                 std::filesystem::create_symlink(
                     target_of_link,
                     updates_folder() / (std::to_string(::getpid()) + "-" + std::to_string(i) + ".package"));
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A new folder for each case, tmp-0 and then tmp-1, keeps the links of the first away from
        // the second. It must be set before both planting and updater().
        environment.temp_dir = folder / ("tmp-" + std::to_string(index++));
        c.plant();
        publish("1.2.4", good_package, key.sign(good_package));
        auto& installer = updater();
        ASSERT_TRUE(installer.fetch_update().ok()) << c.what;
        auto refused = installer.install_update("1.2.4");
        ASSERT_FALSE(refused.ok()) << c.what;
        EXPECT_TRUE(refused.error().message.starts_with("Не удалось поставить обновление: ")) << c.what;
        // Refusing is not enough: nothing may have been written through the link before the
        // refusal either.
        EXPECT_EQ(read_file(target_of_link), "someone else's file") << c.what;
        EXPECT_EQ(read_file(environment.executable), old_program) << c.what;
        EXPECT_EQ(installer.update_info().available_version, "1.2.4") << c.what;
    }
}

TEST_F(Updates, the_package_installed_is_the_very_file_that_was_verified) {
    // Verified through an open file; then another, unsigned package takes its name. What is
    // installed is read from the same open file, so the swap changes nothing.
    auto evil = make_package("evil", "#!/bin/sh\necho evil\n");
    auto path = folder / "downloaded.package";
    // A copy, so that the rename below replaces this name and good_package stays as it is.
    std::filesystem::copy_file(good_package, path);
    auto opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    files::Descriptor package(opened);
    auto public_key = minisign::PublicKey::parse(key.setting);
    auto signature = minisign::Signature::parse(key.sign(good_package));
    // Both results are dereferenced next, so a parse failure has to stop the test here.
    ASSERT_TRUE(public_key.ok() && signature.ok());
    ASSERT_TRUE(minisign::verify_descriptor(*public_key, *signature, package.get()).ok());
    // Renaming gives the path to another file, while the open descriptor keeps referring to the
    // one that was verified. Opening the path again from here on would yield the evil package.
    std::filesystem::rename(evil, path);
    auto installed = install_package(package.get(), environment.executable);
    ASSERT_TRUE(installed.ok()) << installed.error().message;
    EXPECT_EQ(read_file(environment.executable), new_program);
}

TEST_F(Updates, a_failed_restart_is_reported_and_lets_a_later_check_and_installation_start) {
    publish("1.2.4", good_package, key.sign(good_package));
    {
        std::lock_guard lock(mutex);
        restart_fails = true;
    }
    auto& installer = updater();
    ASSERT_TRUE(installer.fetch_update().ok());
    // Installing answers with success because the executable is already replaced; the restart
    // fails only afterwards, so its error can reach the page only as an emitted status.
    ASSERT_TRUE(installer.install_update("1.2.4").ok());
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        // The check before has already emitted a status without an error, so the test waits for
        // one that has it instead of for any status.
        return !emitted.empty() && emitted.back().contains("error");
    }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(emitted.back()["error"], "Не удалось поставить обновление: нет такого файла");
        EXPECT_EQ(emitted.back()["currentVersion"], "1.2.3");
    }
    // The opposite of a successful restart: the process goes on, so the updater must leave its
    // busy state or no later update could start.
    EXPECT_FALSE(installer.pending().installing);
    EXPECT_TRUE(installer.fetch_update().ok());
    // The error belongs to that one status and must not stick to the results of later checks.
    EXPECT_FALSE(installer.fetch_update()->to_json().contains("error"));
}

TEST_F(Updates, installing_a_version_other_than_the_pending_one_is_refused) {
    auto& installer = updater();
    // Nothing has been checked yet, so no version is pending and any request is refused.
    EXPECT_EQ(installer.install_update("1.2.4").error().message,
              "Доступная версия изменилась. Проверьте обновления ещё раз.");
    publish("1.2.5", good_package, key.sign(good_package));
    ASSERT_TRUE(installer.fetch_update().ok());
    // The user may still see 1.2.4 while a newer check has found 1.2.5. The version passed in must
    // match the pending one, so nothing other than what was agreed to gets installed.
    EXPECT_EQ(installer.install_update("1.2.4").error().message,
              "Доступная версия изменилась. Проверьте обновления ещё раз.");
    EXPECT_FALSE(installer.pending().installing);
    EXPECT_EQ(installer.update_info().available_version, "1.2.5");
    EXPECT_EQ(read_file(environment.executable), old_program);
}

// A stand-in for dpkg-query --search: asked about `path` it prints `answer` and succeeds; asked
// about anything else it finds nothing, as dpkg-query does.
std::string package_query_answering(const std::string& path, const std::string& answer) {
    // Both texts are placed between single quotes in the script, so neither may contain one. Exit
    // code 2 marks a call without --search, 1 a search that found nothing.
    return "#!/bin/sh\n"
           "[ \"$1\" = --search ] || exit 2\n"
           "if [ \"$2\" = '" +
           path + "' ]; then echo '" + answer +
           "'; exit 0; fi\n"
           "echo \"dpkg-query: no path found matching pattern $2\" >&2\n"
           "exit 1\n";
}

TEST_F(Updates, a_copy_the_system_installed_is_told_apart_and_never_replaced) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool replaceable;
    };
    const auto executable = environment.executable;
    const auto path = executable.string();
    const auto fake_query = folder / "dpkg-query";
    // Puts the script in the test's folder, makes it executable and points the environment at it;
    // it counts for updaters built afterwards.
    auto use_fake_query = [&](const std::string& script) {
        write_file(fake_query, script);
        std::filesystem::permissions(fake_query, std::filesystem::perms(0755));
        environment.package_query = fake_query;
    };
    // Permissions on a folder don't hold root back, and only root can give files away, so the last
    // case depends on who runs the test.
    const bool root = ::geteuid() == 0;
    // A copy counts as the system's when a package names exactly this path: "mirovela: <path>"
    // does, "other: <path>.orig" does not. Several packages may stand before the colon, separated
    // by commas. An executable of another user or a folder without write permission has the same
    // effect without any package.
    std::vector<Case> cases = {
        // The real dpkg-query: no package holds a file in a test's folder.
        {"a build in a folder of its own", [] {}, true},
        {"no package manager on the system", [&] { environment.package_query = folder / "no-dpkg-query"; },
         true},
        {"a package holding only another path the pattern matches",
         [&] { use_fake_query(package_query_answering(path, "other: " + path + ".orig")); }, true},
        {"a package holding the executable",
         [&] { use_fake_query(package_query_answering(path, "mirovela: " + path)); }, false},
        {"two packages naming the executable",
         [&] { use_fake_query(package_query_answering(path, "mirovela, mirovela-beta: " + path)); }, false},
    };
    // Only root can hand a file to another user; root may write to any folder.
    if (root)
        cases.push_back({"an executable another user owns",
                         [&] { ASSERT_EQ(::chown(executable.c_str(), 65534, 65534), 0); }, false});
    else
        cases.push_back(
            {"a folder this user may not write to",
             [&] { std::filesystem::permissions(executable.parent_path(), std::filesystem::perms(0555)); },
             false});

    publish("1.2.4", good_package, key.sign(good_package));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The query, the folder's mode and, for root, the owner are set back first, so that no
        // case sees what the one before arranged.
        environment.package_query = "/usr/bin/dpkg-query";
        std::filesystem::permissions(executable.parent_path(), std::filesystem::perms(0755));
        if (root)
            ASSERT_EQ(::chown(executable.c_str(), 0, 0), 0);
        c.arrange();
        auto& installer = updater();
        auto info = installer.fetch_update();
        ASSERT_TRUE(info.ok()) << info.error().message;
        Json expected = {{"currentVersion", "1.2.3"}, {"availableVersion", "1.2.4"}};
        if (!c.replaceable)
            expected["systemManaged"] = true;
        EXPECT_EQ(info->to_json(), expected);
        EXPECT_EQ(emitted.back(), expected);
        EXPECT_EQ(installer.update_info().to_json(), expected);
        if (c.replaceable)
            continue;
        // Counted before the attempt, so the comparison below shows that the refusal comes before
        // any download.
        auto downloads = requests_for("/package.tar.gz");
        auto refused = installer.install_update("1.2.4");
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message, "Обновления этой копии приходят вместе с пакетами системы.");
        EXPECT_EQ(requests_for("/package.tar.gz"), downloads) << "nothing is downloaded";
        EXPECT_EQ(read_file(executable), old_program);
        EXPECT_FALSE(installer.pending().installing);
        // The newer version is still shown to the user even though this copy can't install it.
        EXPECT_EQ(installer.update_info().available_version, "1.2.4");
    }
    // In the last case for an ordinary user the folder is read-only, and its content could not be
    // deleted with the temporary folder.
    std::filesystem::permissions(executable.parent_path(), std::filesystem::perms(0755));
}

TEST_F(Updates, while_installing_a_second_install_and_a_check_are_refused_and_not_retried) {
    publish("1.2.4", good_package, key.sign(good_package));
    std::promise<void> download_started, release_download;
    // A shared future, so the hook can wait on it from the server's thread while the test keeps
    // the promise.
    auto released = release_download.get_future().share();
    server.answer("/package.tar.gz", {.body = read_file(good_package), .before = [&](const HttpRequest&) {
                                          // Runs on the server's thread and holds the answer back.
                                          // A promise can be set only once, so the package may be
                                          // requested only once in this test.
                                          download_started.set_value();
                                          released.wait();
                                      }});
    auto& installer = updater();
    ASSERT_TRUE(installer.fetch_update().ok());
    // Needs a thread of its own, because the call does not return before the download is released.
    auto first = std::async(std::launch::async, [&] { return installer.install_update("1.2.4"); });
    // From here on the installation is known to be in the middle of its download, so the refusals
    // below don't depend on timing.
    download_started.get_future().wait();

    EXPECT_EQ(installer.install_update("1.2.4").error().message, "Установка обновления уже идёт");
    auto emitted_before = emitted.size();
    installer.check_update(0);
    // Long compared with the retry delays of 1 ms, so a retry would have shown up by now.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(spawned, 0);
    EXPECT_EQ(emitted.size(), emitted_before);
    EXPECT_EQ(installer.update_info().available_version, std::nullopt); // taken out while installing

    // Lets the server answer; the first installation must then succeed despite the refused calls
    // in between.
    release_download.set_value();
    auto answer = first.get();
    ASSERT_TRUE(answer.ok()) << answer.error().message;
}

TEST_F(Updates, a_failing_background_check_is_tried_three_times_in_all) {
    server.answer("/latest.json", {.status = 503, .body = "busy"});
    auto& checker = updater();
    checker.check_update(0);
    // The check runs in the background, so the test waits for the third request before it looks
    // for a fourth.
    EXPECT_TRUE(eventually([&] { return requests_for("/latest.json") >= 3; }));
    std::this_thread::sleep_for(200ms); // time enough for a fourth, which must not come
    EXPECT_EQ(requests_for("/latest.json"), 3u);
    // One task for each retry; the first try doesn't go through spawn. Three requests therefore go
    // with two tasks.
    EXPECT_EQ(spawned, 2);
    // A failed background check stays silent, unlike a successful one, which emits its result.
    EXPECT_TRUE(emitted.empty());

    // A success stops the retries at once.
    publish("1.2.4", good_package, key.sign(good_package));
    checker.check_update(0);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return emitted.size() == 1;
    }));
    std::this_thread::sleep_for(200ms); // time enough for a retry, which must not come
    // The three failed requests from above plus one successful check.
    EXPECT_EQ(requests_for("/latest.json"), 4u);
}

TEST(Minisign, public_keys_are_read_in_every_form_a_setting_may_hold) {
    TemporaryFolder folder;
    SigningKey key(folder, "k");
    auto file = read_file(folder / "k.pub");
    // Everything after the first line break, which leaves out the comment line and keeps the key
    // itself.
    auto key_line = file.substr(file.find('\n') + 1);
    // Three forms of one key: the file in base64, the file's text, and the key line alone. All
    // must give the same key bytes.
    for (const auto& text : {key.setting, file, key_line}) {
        auto parsed = minisign::PublicKey::parse(text);
        ASSERT_TRUE(parsed.ok()) << text;
        EXPECT_EQ(parsed->key, minisign::PublicKey::parse(key.setting)->key);
    }
    // Empty, too short, a proper comment with a key line that is too short, and characters outside
    // base64.
    for (const char* bad : {"", "RWQ", "untrusted comment: x\nRWQAAA\n", "@@@"})
        EXPECT_FALSE(minisign::PublicKey::parse(bad).ok()) << bad;
}

TEST(Minisign, the_trusted_comment_is_covered_by_the_signature) {
    TemporaryFolder folder;
    SigningKey key(folder, "k");
    write_file(folder / "file", "content");
    // Called for the file it leaves behind; the signature is read as plain text below, not in
    // base64.
    key.sign(folder / "file");
    auto signature_text = read_file(folder / "file.minisig");
    auto public_key = *minisign::PublicKey::parse(key.setting);
    EXPECT_TRUE(
        minisign::verify_file(public_key, *minisign::Signature::parse(signature_text), folder / "file").ok());

    auto forged = signature_text;
    // Eight characters replace the eight of "Mirovela", so only the comment's content changes. The
    // signature of the file still fits, and the refusal must come from the second signature, which
    // covers the comment.
    forged.replace(forged.find("Mirovela test package"), 8, "Forged!!");
    auto verified = minisign::verify_file(public_key, *minisign::Signature::parse(forged), folder / "file");
    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.error().message, "подпись доверенного комментария не сходится");
}

} // namespace
} // namespace mirovela::updates
