// Scans arbitrary enrollment texts; codes signed by nobody must never be accepted, and nothing may
// crash or read out of bounds.
#include "net/enroll.h"
#include "net/text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Texts reach the scanner as valid UTF-8.
    auto text = mirovela::text::lossy_utf8(input);
    const mirovela::enroll::Settings settings{
        "Rgtya937sYx35iX3Ivb2j48to4EUePR9cvrn78QWznQ=", "gateway.mirovela.test", "tskey-auth-"};
    auto bundle = mirovela::enroll::scan_bundle(text, settings, 1797292800);
    if (!bundle.codes.empty())
        std::abort(); // a forged signature was accepted
    [[maybe_unused]] auto scanned = mirovela::enroll::scan(text, settings, 1797292800);
    [[maybe_unused]] auto server = mirovela::enroll::field(text, "server");
    [[maybe_unused]] auto seconds = mirovela::enroll::epoch_seconds(text);
    [[maybe_unused]] auto decoded = mirovela::enroll::decode(input);
    [[maybe_unused]] auto payload = mirovela::enroll::parse_payload(input);
    return 0;
}
