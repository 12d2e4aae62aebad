// Reads arbitrary minisign public keys and signatures (the signature comes with the manifest) and
// checks a fixed file with whatever was read: nothing may crash or read out of bounds, and no
// signature made without a secret key ever holds.
#include "updates/minisign.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int package_file() {
    static int fd = [] {
        int created = ::memfd_create("package", MFD_CLOEXEC);
        constexpr std::string_view content = "the package that was never signed";
        [[maybe_unused]] auto written = ::write(created, content.data(), content.size());
        return created;
    }();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mirovela::updates::minisign;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // A NUL byte splits the input into a key and a signature; the input is also read whole as each.
    auto split = input.find('\0');
    auto key_text = split == std::string_view::npos ? input : input.substr(0, split);
    auto signature_text = split == std::string_view::npos ? input : input.substr(split + 1);
    auto whole_key = PublicKey::parse(input);
    auto whole_signature = Signature::parse(input);
    auto key = PublicKey::parse(key_text);
    auto signature = Signature::parse(signature_text);
    if (key && signature && verify_descriptor(*key, *signature, package_file()).ok())
        std::abort(); // a signature held without the secret key
    return 0;
}
