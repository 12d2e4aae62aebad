// Opens arbitrary bridge messages, as any frame or foreign script of the page can post them:
// nothing may crash, run out of stack or read out of bounds, and no message without the secret
// is ever opened.
#include "platform/bridge_envelope.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view secret = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    auto envelope = mirovela::platform::open_envelope(input, secret);
    if (envelope && input.find(secret) == std::string_view::npos)
        std::abort(); // opened without the secret
    if (envelope) [[maybe_unused]]
        auto text = envelope->arguments.dump(-1, ' ', false, mirovela::Json::error_handler_t::replace);
    return 0;
}
