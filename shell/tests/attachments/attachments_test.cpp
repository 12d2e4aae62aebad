/*
 * Tests attachment downloads end to end: a local HTTP server supplies the files, curl fetches them
 * as a child process, and a fake opener stands in for the desktop application. Many tests call the
 * fixture's open(), then compare its result with the requests the server recorded and with what is
 * left in the temporary folder. Others send commands through a Shell and its command table to
 * check that a stalled download does not hold up unrelated work. Running processes are observed
 * through /proc, so the tests need Linux. Where a test holds an answer back, it must release it
 * before the Shell and the server are torn down, or the waiting tasks could not end.
 */
#include "app/command_list.h"
#include "app/setup_hooks.h"
#include "attachments/attachments.h"
#include "support/files.h"
#include "testing/http_server.h"
#include "testing/temporary_folder.h"

#include <arpa/inet.h>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace mirovela::attachments {
namespace {

using mirovela::testing::HttpAnswer;
using mirovela::testing::HttpRequest;
using mirovela::testing::HttpServer;
using mirovela::testing::read_file;
using mirovela::testing::TemporaryFolder;
using mirovela::testing::write_file;

// The argument lists of every other process right now, read from /proc.
std::vector<std::vector<std::string>> running_command_lines() {
    std::vector<std::vector<std::string>> lines;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        auto name = entry.path().filename().string();
        // Entries that are not plain numbers are not processes. The test process is left out too,
        // so only what it starts and its neighbours are looked at.
        if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(::getpid()))
            continue;
        // Kernel threads have an empty cmdline and so give an empty argument list. That is why
        // callers check empty() before they look at the first or last argument.
        auto text = read_file(entry.path() / "cmdline");
        std::vector<std::string> arguments;
        // Arguments lie one after another, each ended by a null byte. For "curl\0-s\0" (8 bytes)
        // the ends are found at 4 and 7 and start moves to 5 and then 8, which stops the loop
        // without adding an empty last argument.
        for (size_t start = 0; start < text.size();) {
            auto end = text.find('\0', start);
            // Text without a final null byte still yields its last argument; start then becomes
            // size + 1 and the loop ends.
            if (end == std::string::npos)
                end = text.size();
            arguments.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        lines.push_back(std::move(arguments));
    }
    return lines;
}

// A server that takes connections (the kernel queues them) and never answers; closing it resets
// every connection it holds.
class ServerThatNeverAnswers {
  public:
    ServerThatNeverAnswers() {
        // Close-on-exec keeps curl and other children from inheriting the listener. A child
        // holding a copy would keep the socket open after close(), and the queued connections
        // would not be reset.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zero-initialised, so the port stays 0 and the kernel picks a free one in bind. The
        // getsockname call below reads the chosen port back for the URL.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 64);
        socklen_t size = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        m_url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/file";
    }
    ~ServerThatNeverAnswers() { close(); }
    // May be called more than once: the exchange leaves -1 behind, so the destructor does nothing
    // after a test has closed the server early.
    void close() {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }
    const std::string& url() const { return m_url; }
    // Whether anything has connected (taken from the queue, so each connection counts once).
    bool connected() {
        // A timeout of 0 makes this a look at the queue rather than a wait. After close() the
        // descriptor is -1, which poll ignores, so the answer is then false.
        pollfd waiting{m_fd, POLLIN, 0};
        if (::poll(&waiting, 1, 0) != 1)
            return false;
        int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }

  private:
    int m_fd = -1;
    std::string m_url;
};

// Counts the curl processes alive at this moment that were started for this address. It relies on
// the URL being curl's last argument, an order the first download test pins down.
int curl_processes_fetching(const std::string& url) {
    int found = 0;
    for (const auto& line : running_command_lines())
        found += !line.empty() && line[0] == "/usr/bin/curl" && line.back() == url;
    return found;
}

// A new fixture is built for each test, so a test may change the environment or the limits without
// affecting the next one.
class Attachments : public ::testing::Test {
  protected:
    // Only the temporary folder and the opener are replaced; curl keeps its default. The fake
    // opener is steered and observed through files in the folder, such as opener.calls,
    // opener-status and opener-stays.
    Attachments() {
        environment.temp_dir = folder / "tmp";
        environment.opener = folder.install_fake("opener");
    }

    // Gives the saved file's path on success or an error with a message. The environment is passed
    // at each call, so changes made between two calls in one test take effect.
    Result<std::string> open(const std::string& url, const std::string& token, const std::string& filename) {
        return download_and_open(environment, downloads, url, token, filename);
    }
    // Uses the directory iterator that reports through an error code, so a missing attachment
    // folder gives an empty list instead of an exception. An empty result therefore does not tell
    // a missing folder from an empty one.
    std::vector<std::filesystem::path> download_folders() const {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(attachment_folder(environment), error))
            found.push_back(entry.path());
        return found;
    }

    // Declared first and so destroyed last: the environment's paths lie under it and the other
    // members go before it.
    TemporaryFolder folder;
    Environment environment;
    Downloads downloads;
    HttpServer server;
};

// Checks the whole successful path: file name and contents, the single opener call, the header the
// server received, and the exact curl command line.
TEST_F(Attachments, downloads_with_the_token_on_curl_s_standard_input_only_and_opens_the_file) {
    const std::string token = "secret-token-4f1c9a";
    std::vector<std::vector<std::string>> curl_while_running;
    bool token_in_any_command_line = false;
    auto url = server.url("/api/emails/7/attachments/0/file");
    // The hook runs before the answer is sent, while curl is still waiting, so curl's arguments
    // can be read from /proc at that moment. The token is searched for in the arguments of every
    // process found, not just curl's, so a helper that received it would be noticed as well.
    server.answer("/api/emails/7/attachments/0/file",
                  {.body = "%PDF-1.4 report", .before = [&](const HttpRequest&) {
                       for (auto& line : running_command_lines()) {
                           for (const auto& argument : line)
                               token_in_any_command_line |= argument.find(token) != std::string::npos;
                           if (!line.empty() && line[0] == "/usr/bin/curl" && line.back() == url)
                               curl_while_running.push_back(line);
                       }
                   }});
    auto saved = open(url, token, "Отчёт за год.pdf");
    ASSERT_TRUE(saved.ok()) << saved.error().message;

    std::filesystem::path path = *saved;
    EXPECT_EQ(path.filename(), "Отчёт за год.pdf");
    // Two levels up, because each download has a folder of its own between the attachment folder
    // and the file.
    EXPECT_EQ(path.parent_path().parent_path(), folder / "tmp/Mirovela/attachments");
    EXPECT_EQ(read_file(path), "%PDF-1.4 report");
    // Comparing the whole file shows that the opener was called once, with the saved path as its
    // argument.
    EXPECT_EQ(read_file(folder / "opener.calls"), path.string() + "\n");

    // An assertion rather than an expectation, because the next line indexes the first request.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers["authorization"], "Bearer " + token);
    EXPECT_FALSE(token_in_any_command_line);
    ASSERT_EQ(curl_while_running.size(), 1u);
    // The full list in order, so adding, dropping or moving an option has to be reflected here.
    // With "--header @-" curl reads the header from its standard input, which keeps the token out
    // of the process list. The speed options give up a transfer that stays below 1024 bytes a
    // second for 60 seconds.
    EXPECT_EQ(curl_while_running[0], (std::vector<std::string>{"/usr/bin/curl",
                                                               "--fail",
                                                               "--silent",
                                                               "--show-error",
                                                               "--globoff",
                                                               "--location",
                                                               "--max-redirs",
                                                               "5",
                                                               "--proto",
                                                               "=http,https",
                                                               "--proto-redir",
                                                               "=http,https",
                                                               "--connect-timeout",
                                                               "30",
                                                               "--speed-limit",
                                                               "1024",
                                                               "--speed-time",
                                                               "60",
                                                               "--output",
                                                               path.string(),
                                                               "--header",
                                                               "@-",
                                                               url}));
}

// Looks at both ends: the server must see no authorization header, and curl must not be told to
// read one from its standard input.
TEST_F(Attachments, an_empty_token_sends_no_header_and_passes_no_header_argument) {
    std::vector<std::string> curl_arguments;
    server.answer("/file", {.body = "x", .before = [&](const HttpRequest&) {
                                for (auto& line : running_command_lines())
                                    if (!line.empty() && line[0] == "/usr/bin/curl" &&
                                        line.back() == server.url("/file"))
                                        curl_arguments = line;
                            }});
    auto saved = open(server.url("/file"), "", "a.txt");
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    EXPECT_EQ(server.requests()[0].headers.count("authorization"), 0u);
    // Without this check the two counts below would also be 0 if the hook had found no curl
    // process at all.
    ASSERT_FALSE(curl_arguments.empty());
    EXPECT_EQ(std::count(curl_arguments.begin(), curl_arguments.end(), "--header"), 0);
    EXPECT_EQ(std::count(curl_arguments.begin(), curl_arguments.end(), "@-"), 0);
}

TEST_F(Attachments, file_names_keep_only_their_last_part_made_safe) {
    struct Case {
        const char* given;
        const char* saved;
    };
    // A trailing "/" or "/." falls back to the part before it, while ".." leaves nothing. Spaces
    // and dots are trimmed at both ends, so "  . report.pdf . " becomes "report.pdf". Colons,
    // backslashes and control characters each become one underscore, even a control character of
    // two bytes such as \xc2\x85. Direction controls are dropped without a replacement, ordinary
    // Arabic letters stay, and a name with nothing left becomes "attachment".
    const Case cases[] = {
        {"../../etc/passwd", "passwd"},
        {"/absolute/path/notes.txt", "notes.txt"},
        {"folder/", "folder"},
        {"folder/.", "folder"},
        {"folder/..", "attachment"},
        {"..", "attachment"},
        {"/", "attachment"},
        {"", "attachment"},
        {"  . report.pdf . ", "report.pdf"},
        {"...", "attachment"},
        {" . ", "attachment"},
        {"a:b\\c.txt", "a_b_c.txt"},
        {"tab\there\x7f.txt", "tab_here_.txt"},
        {"c1\xc2\x85mark.txt", "c1_mark.txt"},
        {"ё-файл.docx", "ё-файл.docx"},
        // Bidirectional controls would show a false extension: "Счёт\u202Efdp.exe" reads "Счётexe.pdf".
        {"Счёт\u202efdp.exe", "Счётfdp.exe"},
        {"\u2067a\u2069\u2066b\u2068c\u202a\u202b\u202c\u202dd\u200e\u200f\u061ce.txt", "abcde.txt"},
        {"\u202e", "attachment"},
        {"arabic \u0645\u0644\u0641.pdf", "arabic \u0645\u0644\u0641.pdf"},
    };
    for (const auto& [given, saved] : cases)
        EXPECT_EQ(clean_file_name(given), saved) << '"' << given << '"';

    // The same rule seen through a real download: the "../" parts are gone and the file still
    // lands in its own folder directly below the attachment folder.
    server.answer("/file", {.body = "data"});
    auto saved = open(server.url("/file"), "", "../../outside.txt");
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    EXPECT_EQ(std::filesystem::path(*saved).parent_path().parent_path(), attachment_folder(environment));
    EXPECT_FALSE(std::filesystem::exists(folder / "outside.txt"));
}

// Lengths count in bytes, not characters: 164 times "я" plus ".pdf" is 164 * 2 + 4 = 332 bytes.
TEST_F(Attachments, names_too_long_for_the_file_system_are_shortened_on_a_character_boundary) {
    auto repeated = [](std::string_view piece, size_t times) {
        std::string text;
        for (size_t i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    struct Case {
        std::string given;
        std::string_view ending;
    };
    // The ending column is what must survive the cut. Of ".tar.gz" only ".gz" is kept, and the 300
    // letters after "x." are too long to be kept as an extension, so that name is simply cut. A
    // name made of nothing but "ж" must still end in a whole "ж".
    const Case cases[] = {
        {repeated("я", 164) + ".pdf", ".pdf"},   {repeated("ж", 200), "ж"},
        {repeated("a", 300) + ".tar.gz", ".gz"}, {"x." + repeated("e", 300), "e"},
        {repeated("€", 100) + ".txt", ".txt"},
    };
    for (const auto& [given, ending] : cases) {
        auto saved = clean_file_name(given);
        EXPECT_LE(saved.size(), max_file_name_bytes) << given;
        // Stopping at a character boundary can leave a few bytes unused, up to two with the
        // three-byte "€". The lower bound allows for that but still catches a name cut much
        // shorter than necessary.
        EXPECT_GE(saved.size(), max_file_name_bytes - 3) << given;
        EXPECT_TRUE(saved.ends_with(ending)) << saved;
        // With the ending taken off, the rest must be an unbroken start of the given name, so the
        // bytes are removed just before the ending.
        EXPECT_TRUE(given.starts_with(saved.substr(0, saved.size() - ending.size()))) << saved;
    }
    // 125 * 2 + 4 = 254 bytes, which must come back unchanged: names that fit are not touched.
    const std::string fits = repeated("ю", 125) + ".pdf";
    EXPECT_EQ(clean_file_name(fits), fits);

    server.answer("/file", {.body = "data"});
    // At 332 bytes the name is over the 255 that common Linux file systems accept, so saving it
    // would fail if it were not shortened first.
    auto saved = open(server.url("/file"), "", repeated("я", 164) + ".pdf");
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    EXPECT_EQ(read_file(*saved), "data");
}

TEST_F(Attachments, the_url_is_fetched_once_as_it_is_never_expanded_as_a_pattern) {
    server.answer("/file", {.body = "data"});
    // With its pattern matching on, curl would turn {a,b}[1-3] into 2 * 3 = 6 addresses and send
    // the token with each request.
    auto result = open(server.url("/file?x={a,b}[1-3]"), "key", "a.txt");
    (void)result; // whatever the server makes of the address, curl asks it once
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(Attachments, redirects_lead_only_to_http_or_https) {
    // Another scheme's server, on a port of its own: it must never be reached.
    ServerThatNeverAnswers elsewhere;
    // Cuts the port out of the URL: what follows the host is, say, "40123/file", and the part
    // before the slash is "40123".
    auto port = elsewhere.url().substr(std::string("http://127.0.0.1:").size());
    port = port.substr(0, port.find('/'));
    write_file(folder / "secret.txt", "private");
    for (const std::string scheme : {"ftp", "gopher", "telnet", "dict", "file"}) {
        // A file target has no port to connect to, so it names a local file instead. For that
        // scheme the failed result is the evidence; for the others the listener's queue is checked
        // as well.
        auto target = scheme == "file" ? "file://" + (folder / "secret.txt").string()
                                       : scheme + "://127.0.0.1:" + port + "/x";
        server.answer("/moved", {.status = 302, .headers = {"Location: " + target}});
        auto result = open(server.url("/moved"), "", "a.txt");
        EXPECT_FALSE(result.ok()) << scheme;
        EXPECT_FALSE(elsewhere.connected()) << scheme << " was reached";
    }
    EXPECT_TRUE(download_folders().empty());

    // A redirect from HTTP to HTTP must still work, which shows that the failures above come from
    // the scheme and not from redirects being refused altogether.
    server.answer("/moved", {.status = 302, .headers = {"Location: " + server.url("/file")}});
    server.answer("/file", {.body = "data"});
    auto followed = open(server.url("/moved"), "", "a.txt");
    ASSERT_TRUE(followed.ok()) << followed.error().message;
    EXPECT_EQ(read_file(*followed), "data");
}

TEST_F(Attachments, a_temporary_folder_another_user_could_reach_is_refused) {
    server.answer("/file", {.body = "data"});
    // The planted links point here. It must stay empty in every case, since a file in it would
    // mean that the download had followed a link.
    const auto elsewhere = folder / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // A function rather than a fixed path, because temp_dir changes for each case and the plant
    // functions need the current one.
    auto own = [&] { return environment.temp_dir / "Mirovela"; };
    struct Case {
        const char* label;
        std::function<void()> plant;
        bool needs_root = false;
    };
    const Case cases[] = {
        {"a link in place of the shell's folder",
         [&] { std::filesystem::create_directory_symlink(elsewhere, own()); }},
        {"a link in place of the attachment folder",
         [&] {
             std::filesystem::create_directories(own());
             // Private permissions on the parent leave the link below it as the only reason to
             // refuse.
             std::filesystem::permissions(own(), std::filesystem::perms(0700));
             std::filesystem::create_directory_symlink(elsewhere, own() / "attachments");
         }},
        {"a folder everybody may write to",
         [&] {
             std::filesystem::create_directories(own());
             // Set explicitly, because the mode given by create_directories is narrowed by the
             // process's umask and might not be writable for everybody.
             std::filesystem::permissions(own(), std::filesystem::perms(0777));
         }},
        {"another user's folder",
         [&] {
             std::filesystem::create_directories(own());
             // The mode itself is acceptable, so the refusal has to come from the owner.
             std::filesystem::permissions(own(), std::filesystem::perms(0700));
             ASSERT_EQ(::chown(own().c_str(), 65534, 65534), 0);
         },
         true},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Giving a folder to another user takes root, so this case is skipped under an ordinary
        // account.
        if (c.needs_root && ::geteuid() != 0)
            continue;
        // Each case gets a fresh folder, tmp-0, tmp-1 and so on, so that what one case planted
        // cannot cause the next one's refusal.
        environment.temp_dir = folder / ("tmp-" + std::to_string(index++));
        std::filesystem::create_directories(environment.temp_dir);
        c.plant();
        auto result = open(server.url("/file"), "key", "a.txt");
        ASSERT_FALSE(result.ok()) << c.label;
        EXPECT_TRUE(result.error().message.starts_with("Не удалось создать временную папку: "))
            << c.label << ": " << result.error().message;
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << c.label;
    }
    // The refusal comes before curl contacts the server, so the token has not been sent anywhere.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Attachments, refuses_urls_and_tokens_it_cannot_pass_on_safely_before_downloading) {
    struct Case {
        std::string url;
        std::string token;
        std::string_view message;
    };
    const std::string good = server.url("/file");
    const std::vector<Case> cases = {
        {"", "", messages::not_http},
        {"/api/emails/1/attachments/0/file", "", messages::not_http},
        {"ftp://127.0.0.1/file", "", messages::not_http},
        {"HTTP://127.0.0.1/file", "", messages::not_http},
        {"file:///etc/passwd", "", messages::not_http},
        {good + "\n", "", messages::not_http},
        {good + "\x7f", "", messages::not_http},
        {good + "\xc2\x9f", "", messages::not_http},
        {good, "line\nbreak", messages::bad_token},
        {good, "carriage\rreturn", messages::bad_token},
    };
    for (const auto& [url, token, message] : cases) {
        auto result = open(url, token, "a.txt");
        ASSERT_FALSE(result.ok()) << url;
        EXPECT_EQ(result.error().message, message);
    }
    EXPECT_TRUE(server.requests().empty());
    // The checks come first: after all these refusals not even the attachment folder has been
    // created.
    EXPECT_FALSE(std::filesystem::exists(attachment_folder(environment)));
    // Checks the address alone, without a download, to show that https is accepted as well as
    // http.
    EXPECT_TRUE(check_url("https://example.org/a").ok());
}

TEST_F(Attachments, a_404_reports_curl_s_explanation_and_leaves_no_folder) {
    // Without its --fail option curl would store the error page and report success. With it, an
    // HTTP error ends in exit code 22.
    auto result = open(server.url("/missing"), "token", "a.txt");
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().message.starts_with("Не удалось скачать вложение: curl: (22)"))
        << result.error().message;
    EXPECT_NE(result.error().message.find("404"), std::string::npos);
    EXPECT_TRUE(download_folders().empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "opener.calls"));

    // Nothing listens at this address, so curl cannot connect and ends with code 7. Together the
    // two cases cover a server that refuses and a server that is not there.
    auto refused = open(HttpServer::closed_url("/file"), "", "a.txt");
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().message.starts_with("Не удалось скачать вложение: curl: (7)"))
        << refused.error().message;
    EXPECT_TRUE(download_folders().empty());
}

// Breaks one step at a time, in an order where each earlier step works again, so that each message
// can be tied to its own failure.
TEST_F(Attachments, start_and_open_failures_have_their_own_messages) {
    server.answer("/file", {.body = "data"});
    environment.curl = folder / "no-curl";
    auto not_started = open(server.url("/file"), "", "a.txt");
    ASSERT_FALSE(not_started.ok());
    EXPECT_TRUE(not_started.error().message.starts_with("Не удалось запустить загрузку: "))
        << not_started.error().message;
    EXPECT_TRUE(download_folders().empty());

    // The working downloader is put back, so the next failure can only come after the download.
    environment.curl = "/usr/bin/curl";
    write_file(folder / "opener-status", "3");
    auto refused = open(server.url("/file"), "", "a.txt");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Системное приложение не смогло открыть вложение");
    // One folder, not two: the attempt whose curl did not start has already removed its own.
    EXPECT_EQ(download_folders().size(), 1u); // the file stays for another try

    environment.opener = folder / "no-opener";
    auto no_opener = open(server.url("/file"), "", "a.txt");
    ASSERT_FALSE(no_opener.ok());
    EXPECT_TRUE(no_opener.error().message.starts_with("Не удалось открыть вложение: "))
        << no_opener.error().message;

    // A plain file now has the name the shell's folder needs, so the folder cannot be created.
    environment.temp_dir = folder / "blocked";
    write_file(folder / "blocked/Mirovela", "a file where the folder belongs");
    auto no_folder = open(server.url("/file"), "", "a.txt");
    ASSERT_FALSE(no_folder.ok());
    EXPECT_TRUE(no_folder.error().message.starts_with("Не удалось создать временную папку: "));
}

// A desktop without an opener service: the opener runs the file's application in the foreground
// and ends only when the user closes it.
TEST_F(Attachments, an_opener_that_keeps_its_application_running_counts_as_opened_and_is_reaped_later) {
    server.answer("/file", {.body = "data"});
    write_file(folder / "opener-stays", "");
    // Kept outside the block below, since the processes are checked again after the Shell has been
    // destroyed.
    std::vector<pid_t> viewers;
    {
        Shell shell;
        shell.environment = environment;
        auto table = make_command_table(shell);
        auto spawn = [&shell](std::function<void()> task) { shell.spawn(std::move(task)); };
        // Two files in turn, so that an application still open from the first must not keep the
        // second from being answered.
        for (const char* name : {"first.pdf", "second.pdf"}) {
            std::promise<CommandResult> answered;
            table.dispatch("open_attachment",
                           {{"url", server.url("/file")}, {"token", ""}, {"filename", name}}, spawn,
                           [&](CommandResult result) { answered.set_value(std::move(result)); });
            auto answer = answered.get_future();
            // The time limit turns a command that waits for the application into a test failure
            // instead of a hang.
            ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready)
                << "the command waits for the application to be closed";
            auto saved = answer.get();
            ASSERT_TRUE(saved.ok()) << saved.error().message;
            EXPECT_EQ(std::filesystem::path(saved->get<std::string>()).filename(), name);
        }
        // The fake opener leaves its process ids in this file, one for each application still
        // running.
        std::istringstream started(read_file(folder / "viewers"));
        for (pid_t pid; started >> pid;)
            viewers.push_back(pid);
        ASSERT_EQ(viewers.size(), 2u);
        for (pid_t pid : viewers)
            EXPECT_EQ(::kill(pid, 0), 0) << "the application is still open";
    }
    // Closed by the user later: nothing is left behind, not even a zombie.
    for (pid_t pid : viewers)
        ::kill(pid, SIGTERM);
    // An ended child keeps its /proc entry as a zombie until somebody waits for it, so the entry's
    // disappearance proves the reaping. The Shell is gone by now, so the reaping must not depend
    // on it.
    for (pid_t pid : viewers) {
        auto proc = std::filesystem::path("/proc") / std::to_string(pid);
        bool gone = false;
        // Up to 2000 pauses of 10 ms, about 20 seconds, because the reaping happens in its own
        // time after the signal.
        for (int i = 0; i < 2000 && !gone; ++i) {
            gone = !std::filesystem::exists(proc);
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone) << "the opener " << pid << " was never reaped";
    }
}

TEST_F(Attachments, a_download_that_cannot_be_awaited_is_a_failure_not_a_success) {
    server.answer("/file", {.body = "data"});
    // With SIGCHLD ignored the system reaps curl itself, so waiting for it fails.
    auto previous = std::signal(SIGCHLD, SIG_IGN);
    auto result = open(server.url("/file"), "", "a.txt");
    // Restored before any assertion can leave the test: the setting holds for the whole process,
    // and later tests need to wait for their children.
    std::signal(SIGCHLD, previous);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().message.starts_with("Не удалось дождаться загрузки: "))
        << result.error().message;
    // Although the server had a complete answer ready, an unknown outcome counts as failed: the
    // folder is removed and the opener is not called.
    EXPECT_TRUE(download_folders().empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "opener.calls"));
}

TEST_F(Attachments, a_downloader_that_does_not_take_the_key_fails_without_ending_the_shell) {
    // Closes its standard input at once, so the key cannot be written to it.
    environment.curl = folder / "deaf-curl";
    // The sleep keeps the process alive after it has closed its input, so the failure is seen
    // while writing the key and not as an early exit.
    write_file(environment.curl, "#!/bin/sh\nexec 0<&-\nsleep 1\n");
    std::filesystem::permissions(environment.curl, std::filesystem::perms(0755));
    // 1 << 20 is 1 MiB, more than the 64 KiB a Linux pipe holds by default, so the write cannot
    // finish by filling the buffer. Writing to a pipe with no reader raises SIGPIPE, which by
    // default ends the process; getting past this line shows that it did not.
    auto result = open(server.url("/file"), std::string(1 << 20, 'k'), "a.txt");
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().message.starts_with("Не удалось передать ключ доступа: "))
        << result.error().message;
    EXPECT_TRUE(download_folders().empty());
}

TEST_F(Attachments, each_download_gets_its_own_folder_and_old_ones_are_cleaned_up) {
    server.answer("/file", {.body = "data"});
    auto parent = attachment_folder(environment);
    write_file(parent / "old-download/a.txt", "old");
    write_file(parent / "recent-download/a.txt", "recent");
    auto now = std::filesystem::file_time_type::clock::now();
    // The times are set on the folders, after the files are written, because creating a file
    // renews its folder's time. One folder is 7 * 24 + 1 = 169 hours old and must go, the other is
    // 144 hours old and must stay.
    std::filesystem::last_write_time(parent / "old-download", now - std::chrono::hours(24 * 7 + 1));
    std::filesystem::last_write_time(parent / "recent-download", now - std::chrono::hours(24 * 6));

    // Both downloads use the same file name, so the separate folders are what keeps the second
    // from overwriting the first.
    auto first = open(server.url("/file"), "", "same.txt");
    auto second = open(server.url("/file"), "", "same.txt");
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(std::filesystem::exists(parent / "old-download"));
    EXPECT_TRUE(std::filesystem::exists(parent / "recent-download"));

    auto pid = std::to_string(::getpid());
    // A folder name has three parts joined by hyphens: process id, a number, and a running index
    // that is 0 for the first download here and 1 for the second.
    for (auto [saved, index] : {std::pair{*first, "0"}, std::pair{*second, "1"}}) {
        auto name = std::filesystem::path(saved).parent_path().filename().string();
        EXPECT_TRUE(name.starts_with(pid + "-")) << name;
        EXPECT_TRUE(name.ends_with(std::string("-") + index)) << name;
        // Takes the middle part. In "321-1700-0" the process id has 3 characters and the last
        // hyphen is at 8, so 8 - 3 - 1 = 4 characters are read from position 4, giving "1700".
        auto nanoseconds = name.substr(pid.size() + 1, name.rfind('-') - pid.size() - 1);
        EXPECT_EQ(nanoseconds.find_first_not_of("0123456789"), std::string::npos) << name;
    }
}

// Quitting abandons running downloads; the next start removes what they left, and only that.
TEST_F(Attachments, the_start_up_clean_up_removes_abandoned_downloads_only) {
    namespace fs = std::filesystem;
    // Nothing has been downloaded yet: the clean-up creates nothing.
    remove_abandoned_downloads(environment);
    EXPECT_FALSE(fs::exists(environment.temp_dir / "Mirovela"));

    // A download abandoned by a process that has gone: a child starts one and is killed in it.
    std::promise<void> release;
    // Shared, because the hook is stored as a copyable function and may run more than once, while
    // a plain future can be neither copied nor read twice.
    auto released = release.get_future().share();
    server.answer("/file", {.body = "data", .before = [released](const HttpRequest&) { released.wait(); }});
    // Releases the server's hook on whatever path the test ends, including a failed assertion. It
    // is declared after the promise and therefore destroyed before it, and the fixture's server is
    // destroyed later still.
    struct Release {
        std::promise<void>& promise;
        ~Release() { promise.set_value(); }
    } at_the_end{release};
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The held answer keeps the child inside this call until it is killed. Should the call
        // return, _exit ends the child without running destructors or continuing with the tests a
        // second time.
        [[maybe_unused]] auto never = open(server.url("/file"), "", "partial.pdf");
        ::_exit(0);
    }
    // The server lives in the parent, so the parent sees the request of the child's curl. Its
    // arrival means that the download is under way, and only then is the child killed.
    for (int i = 0; i < 2000 && server.requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(server.requests().size(), 1u) << "the child's download did not start";
    auto abandoned = download_folders();
    ASSERT_EQ(abandoned.size(), 1u);
    ASSERT_TRUE(fs::exists(abandoned[0] / in_progress_marker));

    // A download still running in this process, and one that finished.
    auto parent = attachment_folder(environment);
    // Three numbers joined by hyphens, the form of the shell's own download folders, so the name
    // gives no reason to leave this one alone.
    auto running = parent / "4-5-6";
    write_file(running / in_progress_marker, "");
    write_file(running / "big.iso", "half");
    // A lock on the folder itself is what tells a running download from an abandoned one. Locks
    // from flock belong to the opened descriptor, so one taken here conflicts with another attempt
    // even within the same process.
    files::Descriptor held(::open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    // Has the right form of name but no marker, as a finished download does.
    write_file(parent / "7-8-9/done.txt", "all");
    // Marked but not the shell's own: a foreign name, a link to a marked folder elsewhere, a
    // marker that is itself a link.
    write_file(parent / "notes/" / in_progress_marker, "");
    write_file(folder / "elsewhere" / in_progress_marker, "");
    write_file(folder / "elsewhere/keep.txt", "keep");
    // Again a name of the shell's own form, so being a link is the one thing that protects it. The
    // checks below make sure that neither the link nor the files behind it are removed.
    fs::create_directory_symlink(folder / "elsewhere", parent / "1-2-3");
    write_file(parent / "1-2-4/file.txt", "linked marker");
    fs::create_symlink(folder / "elsewhere" / in_progress_marker, parent / "1-2-4" / in_progress_marker);

    remove_abandoned_downloads(environment);
    EXPECT_FALSE(fs::exists(abandoned[0]));
    EXPECT_EQ(read_file(running / "big.iso"), "half");
    EXPECT_EQ(read_file(parent / "7-8-9/done.txt"), "all");
    EXPECT_TRUE(fs::exists(parent / "notes" / in_progress_marker));
    EXPECT_TRUE(fs::is_symlink(parent / "1-2-3"));
    EXPECT_EQ(read_file(folder / "elsewhere/keep.txt"), "keep");
    EXPECT_TRUE(fs::exists(folder / "elsewhere" / in_progress_marker));
    EXPECT_TRUE(fs::exists(parent / "1-2-4/file.txt"));

    // Once its process lets go, the running one counts as abandoned too.
    held = files::Descriptor();
    remove_abandoned_downloads(environment);
    EXPECT_FALSE(fs::exists(running));
    // Without a marker, a finished download is kept on every run, locked or not.
    EXPECT_TRUE(fs::exists(parent / "7-8-9/done.txt"));
}

TEST_F(Attachments, a_finished_download_is_no_longer_marked_and_survives_the_next_start) {
    server.answer("/file", {.body = "data"});
    auto saved = open(server.url("/file"), "", "report.pdf");
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    auto download = std::filesystem::path(*saved).parent_path();
    // The marker goes when the download is complete. If it stayed behind, the clean-up below would
    // take the user's file for an abandoned one.
    EXPECT_FALSE(std::filesystem::exists(download / in_progress_marker));
    remove_abandoned_downloads(environment);
    EXPECT_EQ(read_file(*saved), "data");
}

TEST_F(Attachments, stalled_downloads_leave_the_other_asynchronous_commands_answering) {
    std::promise<void> release;
    auto released = release.get_future().share();
    server.answer("/file", {.body = "data", .before = [released](const HttpRequest&) { released.wait(); }});
    // Lets the server answer at the end whatever happens, so the pools can finish.
    struct Release {
        std::promise<void>& promise;
        ~Release() { promise.set_value(); }
    };
    // These promises are declared before the Shell and so outlive it, because its tasks fulfil
    // them until it has finished.
    std::vector<std::promise<CommandResult>> downloads(2);
    std::promise<CommandResult> agenda;
    {
        Shell shell;
        shell.environment = environment;
        auto table = make_command_table(shell);
        // Declared after the Shell and so destroyed first: the server is allowed to answer before
        // the Shell's destructor runs. The other way round, the Shell would be torn down with its
        // downloads still stuck.
        Release at_the_end{release};
        auto spawn = [&shell](std::function<void()> task) { shell.spawn(std::move(task)); };
        for (auto& download : downloads)
            table.dispatch("open_attachment",
                           {{"url", server.url("/file")}, {"token", "t"}, {"filename", "x.txt"}}, spawn,
                           [&download](CommandResult result) { download.set_value(std::move(result)); });
        // Waits up to about 10 seconds for a download to reach the server, so that the next
        // command really competes with a stalled one.
        for (int i = 0; i < 1000 && server.requests().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(server.requests().empty()) << "the downloads did not start";

        // An empty list of items keeps this command's own work small, and it answers with an empty
        // list. What is measured is whether it gets a thread to run on.
        table.dispatch("sync_agenda_notifications", {{"scope", "agenda"}, {"items", Json::array()}}, spawn,
                       [&agenda](CommandResult result) { agenda.set_value(std::move(result)); });
        auto answered = agenda.get_future();
        ASSERT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the runtime's workers are held by the downloads";
        auto answer = answered.get();
        ASSERT_TRUE(answer.ok());
        EXPECT_EQ(answer.value(), Json::array());
    }
    // The answers were released as the block ended, so the downloads that were held up must now
    // succeed.
    for (auto& download : downloads) {
        auto saved = download.get_future().get();
        EXPECT_TRUE(saved.ok()) << saved.error().message;
    }
}

TEST_F(Attachments, a_stalled_transfer_ends_with_the_download_error) {
    ServerThatNeverAnswers server_that_never_answers;
    // Shortens the stall limit to one second, so the test does not have to sit out the usual one.
    downloads.limits.stalled_for = std::chrono::seconds(1);
    auto result = open(server_that_never_answers.url(), "key", "a.txt");
    ASSERT_FALSE(result.ok());
    // Code 28 is curl's timeout. The server accepts the connection but sends nothing, so neither a
    // refused connection nor an HTTP error can be the cause.
    EXPECT_TRUE(result.error().message.starts_with("Не удалось скачать вложение: curl: (28)"))
        << result.error().message;
    EXPECT_TRUE(download_folders().empty());
}

TEST_F(Attachments, stalled_downloads_leave_joins_and_opened_files_answering) {
    ServerThatNeverAnswers stalled;
    // Neither this file nor the text given to the join below is a valid code. Both are meant to
    // fail, and what matters is that they fail promptly while the downloads hang.
    auto connection_file = folder / "office.mirovela";
    write_file(connection_file, "not a connection code");
    std::promise<CommandResult> join;
    std::promise<DesktopNotice> notice;
    std::vector<std::promise<CommandResult>> stalled_downloads(4);
    {
        Shell shell;
        shell.environment = environment;
        // Replaces the desktop notification with a promise the test can wait for. A promise takes
        // one value, so exactly one notice is expected.
        shell.facilities.notify = [&](const std::string& title, const std::string& body) {
            notice.set_value({title, body});
        };
        auto table = make_command_table(shell);
        auto spawn = [&shell](std::function<void()> task) { shell.spawn(std::move(task)); };
        for (auto& download : stalled_downloads)
            table.dispatch("open_attachment", {{"url", stalled.url()}, {"token", "t"}, {"filename", "x.txt"}},
                           spawn,
                           [&download](CommandResult result) { download.set_value(std::move(result)); });
        // This server records no requests, so the downloads are counted by their curl processes.
        // All four must be running before the other work is started.
        for (int i = 0; i < 2000 && curl_processes_fetching(stalled.url()) < 4; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(curl_processes_fetching(stalled.url()), 4) << "the downloads did not start";

        table.dispatch("accept_enrollment", {{"text", "not a code"}, {"name", ""}}, spawn,
                       [&join](CommandResult result) { join.set_value(std::move(result)); });
        handle_opened_urls(shell, {"file://" + connection_file.string()});
        auto joined = join.get_future();
        auto shown = notice.get_future();
        // Kept in a variable instead of being asserted at once: the server has to be closed first,
        // or a failed assertion would leave the block with the downloads still stuck.
        bool answered = joined.wait_for(std::chrono::seconds(20)) == std::future_status::ready &&
                        shown.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        stalled.close(); // the downloads end, so the pools can finish
        ASSERT_TRUE(answered) << "the stalled downloads hold the threads a join and an opened file need";
        EXPECT_FALSE(joined.get().ok());
        EXPECT_EQ(shown.get().title, "Подключение не выполнено");
    }
    // Closing the server reset their connections, so each of the four must report a failure, and
    // each must report something.
    for (auto& download : stalled_downloads)
        EXPECT_FALSE(download.get_future().get().ok());
}

TEST_F(Attachments, the_command_runs_the_download_off_the_runtime_and_checks_its_arguments) {
    server.answer("/file", {.body = "data"});
    Shell shell;
    shell.environment = environment;
    auto table = make_command_table(shell);
    std::promise<CommandResult> answered;
    table.dispatch(
        "open_attachment", {{"url", server.url("/file")}, {"token", "t"}, {"filename", "x.txt"}},
        [&shell](std::function<void()> task) { shell.spawn(std::move(task)); },
        [&](CommandResult result) { answered.set_value(std::move(result)); });
    auto answer = answered.get_future().get();
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(read_file(answer->get<std::string>()), "data");

    // A missing token is not the same as an empty one. An empty token means a download without a
    // header, while a command without the argument is refused with a message that names it.
    std::promise<CommandResult> missing;
    table.dispatch(
        "open_attachment", {{"url", server.url("/file")}, {"filename", "x.txt"}},
        [&shell](std::function<void()> task) { shell.spawn(std::move(task)); },
        [&](CommandResult result) { missing.set_value(std::move(result)); });
    auto refused = missing.get_future().get();
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("token"), std::string::npos);
}

} // namespace
} // namespace mirovela::attachments
