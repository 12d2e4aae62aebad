// Verification of minisign signatures: the prehashed ("ED", BLAKE2b-512 of the file) and the
// legacy ("Ed", the file itself) algorithms, the key id, and the signature over the trusted
// comment. Nothing here trusts a file before both signatures hold.
#pragma once

#include "support/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace mirovela::updates::minisign {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};

    // Accepts the base64 text of a public key file (as build settings carry it), the file's own
    // text, or its second line alone.
    static Result<PublicKey> parse(std::string_view text);
};

struct Signature {
    bool prehashed = false;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};

    // Accepts the text of a signature file or its base64 encoding.
    static Result<Signature> parse(std::string_view text);
};

// Checks an open file, from its start, against the signature; the failure says what did not hold.
// The caller goes on to use the same open file, so nothing can be changed in between.
Result<void> verify_descriptor(const PublicKey& key, const Signature& signature, int fd);
// Checks the file against the signature; the failure says what did not hold.
Result<void> verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file);

} // namespace mirovela::updates::minisign
