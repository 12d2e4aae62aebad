/*
 * Checks how addresses and launch arguments from the desktop become codes and notices. The fixture
 * makes real files, pipes and links in a temporary folder; url_from_argument turns their paths
 * into file URLs and code_from_opened_url reads them back, so encoding and decoding are tested
 * together. The notice test puts an acceptor behind that reading, and the launch test works on
 * plain strings without the folder.
 */
#include "app/launch.h"
#include "app/open_urls.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovela {
namespace {

namespace fs = std::filesystem;

class OpenedUrls : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from sharing a folder and
        // removing each other's files.
        folder = fs::temp_directory_path() / ("opened-urls-" + std::to_string(::getpid()));
        // The space makes the URL differ from the path, so a reader that skipped percent-decoding
        // would not find the file.
        fs::create_directories(folder / "с пробелом");
        std::ofstream(folder / "с пробелом" / "code.mirovela") << "mirovela://enroll?c=from-file";
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string file_url() const {
        return url_from_argument((folder / "с пробелом" / "code.mirovela").string(), "/");
    }
    fs::path folder;
};

TEST_F(OpenedUrls, files_are_read_and_links_are_taken_whole) {
    auto url = file_url();
    EXPECT_NE(url.find("%20"), std::string::npos) << url;
    struct Case {
        std::string url;
        std::optional<std::string> code;
    };
    // The remainder starts with a slash, so any spelling of scheme and host can be put in front of
    // it.
    std::string path_part = url.substr(std::string("file://").size());
    // No host, localhost in either case and the form without the double slash all mean this
    // machine. Another host is refused although the same path exists here.
    const std::vector<Case> cases = {
        {url, "mirovela://enroll?c=from-file"},
        {"file://localhost" + path_part, "mirovela://enroll?c=from-file"},
        {"FILE://LOCALHOST" + path_part, "mirovela://enroll?c=from-file"},
        {"file:" + path_part, "mirovela://enroll?c=from-file"},
        {"file://otherhost" + path_part, std::nullopt},
        {"file:///no/such/file.mirovela", std::nullopt},
        {"file://" + folder.string(), std::nullopt}, // a folder is not a readable file
        {"mirovela://enroll?c=abc", "mirovela://enroll?c=abc"},
        // A NUL would cut the path short and name the folder's other file.
        {url + "%00.ignored", std::nullopt},
        {"mirovela://enroll#fragment kept", "mirovela://enroll#fragment kept"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(code_from_opened_url(c.url), c.code) << c.url;
}

TEST_F(OpenedUrls, only_small_text_files_are_read_as_codes) {
    struct Case {
        std::string name;
        std::string content;
        bool is_code;
    };
    // The limit is inclusive, and a file one byte longer is refused whole, not cut to fit. Text
    // means complete UTF-8: the lone byte e9 is refused, and so is a final d0, which begins a
    // two-byte character that never ends.
    const Case cases[] = {
        {"at-the-limit.mirovela", std::string(max_opened_file_bytes, 'a'), true},
        {"one-byte-more.mirovela", std::string(max_opened_file_bytes + 1, 'a'), false},
        {"large.mirovela", std::string(8 << 20, 'a'), false},
        {"latin1.mirovela", "mirovela://enroll?c=caf\xe9", false},
        {"cut-character.mirovela", "код\xd0", false},
        {"binary.mirovela", std::string("\x89PNG\r\n\x1a\n\xff\xfe", 10), false},
        {"cyrillic.mirovela", "Код подключения", true},
    };
    for (const auto& c : cases) {
        // The stream is a temporary, closed and flushed at the end of this statement, so the
        // content is on file before it is read back.
        std::ofstream(folder / c.name, std::ios::binary) << c.content;
        auto code = code_from_opened_url(url_from_argument((folder / c.name).string(), "/"));
        EXPECT_EQ(code.has_value(), c.is_code) << c.name;
        if (code && c.is_code)
            EXPECT_EQ(*code, c.content) << c.name;
    }
    // A pipe nobody writes to is not waited for.
    auto pipe = folder / "pipe.mirovela";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(code_from_opened_url(url_from_argument(pipe.string(), "/")), std::nullopt);
}

// Opening a device or a pipe can do something by itself (a pipe's waiting writer goes on, a tape
// rewinds): what is not a regular file is never opened, also when a link leads to it.
TEST_F(OpenedUrls, special_files_are_never_opened_only_looked_at) {
    auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink(pipe, folder / "link-to-pipe.mirovela");
    fs::create_symlink(folder / "с пробелом" / "code.mirovela", folder / "link-to-code.mirovela");
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch has to exist before the lookups, since inotify reports only what happens after it
    // is added. It follows the file itself, so an open through the link would be reported as well.
    ASSERT_GE(::inotify_add_watch(watch, pipe.c_str(), IN_OPEN), 0);

    for (const auto& name : {"pipe", "link-to-pipe.mirovela"})
        EXPECT_EQ(code_from_opened_url(url_from_argument((folder / name).string(), "/")), std::nullopt)
            << name;
    char events[4096];
    // On a non-blocking descriptor an empty queue makes read return -1; an open would have left an
    // event to read.
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the pipe was opened";
    ::close(watch);

    // A link is not refused for being one: what counts is the regular file it leads to.
    EXPECT_EQ(code_from_opened_url(url_from_argument((folder / "link-to-code.mirovela").string(), "/")),
              "mirovela://enroll?c=from-file");
}

TEST_F(OpenedUrls, each_url_with_a_code_gives_one_notice_in_order) {
    std::vector<std::string> accepted;
    CodeAcceptor accept = [&](const std::string& code) -> Result<DesktopNotice> {
        accepted.push_back(code);
        if (code.find("good") != std::string::npos)
            return DesktopNotice{"Устройство опознано", "ok"};
        return Error{"Неверный код"};
    };
    // The second address names another host and so yields no code: it gives no notice and never
    // reaches the acceptor. Four addresses thus make three notices, and the refusal of the first
    // does not stop the rest.
    auto notices = notices_for_opened_urls(
        {"mirovela://enroll?c=bad", "file://elsewhere/x", file_url(), "mirovela://enroll?c=good"}, accept);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].title, "Подключение не выполнено");
    EXPECT_EQ(notices[0].body, "Неверный код");
    EXPECT_EQ(notices[1].title, "Подключение не выполнено");
    EXPECT_EQ(notices[2].title, "Устройство опознано");
    EXPECT_EQ(accepted, (std::vector<std::string>{"mirovela://enroll?c=bad", "mirovela://enroll?c=from-file",
                                                  "mirovela://enroll?c=good"}));
}

TEST(LaunchArguments, background_anywhere_and_urls_in_order) {
    struct Case {
        std::vector<std::string> arguments;
        bool background;
        std::vector<std::string> urls;
    };
    const std::vector<Case> cases = {
        {{}, false, {}},
        {{"--background"}, true, {}},
        {{"--background", "--background"}, true, {}},
        {{"--other", "-x", "--background"}, true, {}},
        {{"--Background", "-background", "--background=1"}, false, {}},
        {{"mirovela://enroll?c=1", "relative/code.txt", "/abs/file"},
         false,
         {"mirovela://enroll?c=1", "file:///work/dir/relative/code.txt", "file:///abs/file"}},
    };
    for (const auto& c : cases) {
        auto launch = parse_launch_arguments(c.arguments, "/work/dir");
        EXPECT_EQ(launch.background, c.background);
        EXPECT_EQ(launch.urls, c.urls);
    }
}

} // namespace
} // namespace mirovela
