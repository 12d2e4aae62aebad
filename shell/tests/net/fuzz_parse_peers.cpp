// Parses arbitrary status output; every listed peer must have an address.
#include "net/peers.h"
#include "net/text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto peers = mirovela::net::parse_peers(mirovela::text::lossy_utf8(input));
    // Calling abort is how a broken rule becomes a finding; a normal return counts as a pass.
    for (const auto& peer : peers)
        if (peer.address.empty())
            std::abort();
    // The results are dropped: these calls only expose crashes, here on the raw bytes without the
    // UTF-8 conversion.
    [[maybe_unused]] auto address = mirovela::net::peer_address(peers, input);
    [[maybe_unused]] auto lowered = mirovela::text::lower_case(input);
    return 0;
}
