// Reads arbitrary version texts (from manifests, from the page's install_update): nothing may crash
// or overflow, a version read back from its own text is the same version, and the order is
// consistent.
#include "updates/semantic_version.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using mirovela::updates::SemanticVersion;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto split = input.find(' ');
    auto first = SemanticVersion::parse(input.substr(0, split));
    auto whole = SemanticVersion::parse(input);
    if (whole) {
        auto again = SemanticVersion::parse(whole->text());
        if (!again || *again != *whole || (*again <=> *whole) != 0)
            std::abort();
    }
    if (split != std::string_view::npos && first) {
        auto second = SemanticVersion::parse(input.substr(split + 1));
        if (second &&
            ((*first < *second) != (*second > *first) || (*first == *second) != (*second == *first)))
            std::abort(); // the order is not consistent
    }
    return 0;
}
