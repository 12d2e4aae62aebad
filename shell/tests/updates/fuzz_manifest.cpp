// Parses arbitrary update manifests, as an update endpoint (or whoever answers in its place) can
// send them: nothing may crash or read out of bounds, and what is accepted holds together.
#include "updates/manifest.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto manifest = mirovela::updates::parse_manifest(input);
    if (manifest) {
        auto again = mirovela::updates::SemanticVersion::parse(manifest->version_text);
        if (!again || *again != manifest->version)
            std::abort(); // the version read is not the version published
    }
    return 0;
}
