// Arbitrary texts as the desktop hands them to the application: an opened address, a launch's
// arguments, a connection file's content and the network settings file. Nothing may crash, and
// nothing is read from outside the fuzzer's own folder.
#include "app/launch.h"
#include "app/open_urls.h"
#include "net/enroll.h"
#include "net/peers.h"
#include "net/text.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
    static fs::path made = [] {
        auto pattern = (fs::temp_directory_path() / "mirovela-fuzz-opened-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return made;
}

void write(const fs::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mirovela;
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // An address: anything but a file URL is taken whole; a file URL is looked up only inside the
    // fuzzer's folder (a path of the input could name any file of this machine).
    bool names_a_file = input.size() >= 5 && (input[0] | 0x20) == 'f' && (input[1] | 0x20) == 'i' &&
                        (input[2] | 0x20) == 'l' && (input[3] | 0x20) == 'e' && input[4] == ':';
    if (!names_a_file) [[maybe_unused]]
        auto code = code_from_opened_url(input);
    if (input.find("..") == std::string_view::npos && input.find('%') == std::string_view::npos)
        [[maybe_unused]]
        auto inside = code_from_opened_url("file://" + folder().string() + "/" + std::string(input));

    // A launch's arguments, split at NUL bytes.
    std::vector<std::string> arguments;
    for (size_t start = 0; start <= input.size();) {
        auto end = std::min(input.find('\0', start), input.size());
        arguments.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    [[maybe_unused]] auto launch = parse_launch_arguments(arguments, folder().string());
    [[maybe_unused]] auto url = url_from_argument(input.substr(0, input.find('\0')), folder());

    // A connection file: its text, if it is one, goes to the enrollment scanner.
    auto connection = folder() / "office.mirovela";
    write(connection, input);
    if (auto text = code_from_opened_url(url_from_argument(connection.string(), "/"))) {
        const enroll::Settings settings{
            "Rgtya937sYx35iX3Ivb2j48to4EUePR9cvrn78QWznQ=", "gateway.mirovela.test", "tskey-auth-"};
        if (!enroll::scan_bundle(*text, settings, 1797292800).codes.empty())
            std::abort(); // a code signed by nobody was accepted
    }

    // The network settings file that a join wrote, as saved_server reads it.
    Environment environment;
    environment.home = folder() / "home";
    static bool made_home =
        fs::create_directories(*environment.home / "Library/Application Support/Mirovela");
    (void)made_home;
    write(*environment.home / "Library/Application Support/Mirovela/network.json", input);
    [[maybe_unused]] auto server = net::saved_server(environment);
    return 0;
}
