/*
 * Parses minisign public keys and signatures and checks a file's bytes against them with
 * libsodium. Both parse functions start the library, unwrap base64 around the whole text where
 * needed, and cut the decoded lines into fixed-size fields. verify_file opens a path and passes
 * the descriptor to verify_descriptor, which compares key ids, then checks the signature over the
 * content and finally the one over the trusted comment. Verification does not start libsodium
 * itself, so parsing must come first.
 */
#include "updates/minisign.h"

#include "support/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sodium.h>
#include <unistd.h>
#include <vector>

namespace mirovela::updates::minisign {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
// The trailing space is part of the prefix: parsing cuts exactly this length, and the rest must
// match the signed comment byte for byte.
constexpr std::string_view trusted_prefix = "trusted comment: ";

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view given) {
    auto text = files::trimmed(given);
    // Four characters carry at most three bytes, and the extra three cover an incomplete last
    // group: 56 characters reserve 45 bytes.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    size_t length = 0;
    // With no ignored characters and no end pointer given, a foreign character, such as a line
    // break inside the text, makes decoding fail.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// Empty lines inside the text are kept, so positions stay meaningful, but a final line break adds
// none: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// The file's own text: given as it is, or base64 of it.
std::optional<std::string> file_text(std::string_view text) {
    auto trimmed = files::trimmed(text);
    if (trimmed.starts_with(untrusted_prefix))
        return trimmed;
    auto decoded = decode_base64(trimmed);
    if (!decoded)
        return std::nullopt;
    return std::string(decoded->begin(), decoded->end());
}

// sodium_init returns 1 when the library is already running, so repeated calls succeed; only a
// negative result is a failure.
bool ensure_sodium() {
    return sodium_init() >= 0;
}

} // namespace

Result<PublicKey> PublicKey::parse(std::string_view text) {
    if (!ensure_sodium())
        return Error{"libsodium не запустился"};
    auto trimmed = files::trimmed(text);
    std::string key_line = trimmed;
    // The key's leading bytes 'E' and 'd' always encode to "RW", so a single line starting that
    // way is the key line itself. Other text must be the key file or its base64.
    if (!trimmed.starts_with("RW") || trimmed.find('\n') != std::string::npos) {
        auto whole = file_text(trimmed);
        if (!whole)
            return Error{"открытый ключ не в base64"};
        auto lines = lines_of(*whole);
        if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix))
            return Error{"открытый ключ minisign повреждён"};
        key_line = lines[1];
    }
    auto bytes = decode_base64(key_line);
    // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key; the copies below
    // rely on this size.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return Error{"открытый ключ minisign повреждён"};
    PublicKey key;
    std::copy(bytes->begin() + 2, bytes->begin() + 10, key.key_id.begin());
    std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
    return key;
}

Result<Signature> Signature::parse(std::string_view text) {
    if (!ensure_sodium())
        return Error{"libsodium не запустился"};
    auto whole = file_text(text);
    if (!whole)
        return Error{"подпись не в base64"};
    auto lines = lines_of(*whole);
    // The four lines are the untrusted comment, the signature, the trusted comment and the global
    // signature.
    if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return Error{"подпись minisign повреждена"};
    auto signature_bytes = decode_base64(lines[1]);
    auto global_bytes = decode_base64(lines[3]);
    // The signature line holds 2 algorithm bytes, 8 of key id and 64 of signature, 74 together;
    // the global signature is a bare 64 bytes.
    if (!signature_bytes || signature_bytes->size() != 74 || !global_bytes || global_bytes->size() != 64)
        return Error{"подпись minisign повреждена"};
    Signature signature;
    auto algorithm = std::string(signature_bytes->begin(), signature_bytes->begin() + 2);
    if (algorithm == "ED")
        signature.prehashed = true;
    else if (algorithm != "Ed")
        return Error{"неизвестный алгоритм подписи"};
    std::copy(signature_bytes->begin() + 2, signature_bytes->begin() + 10, signature.key_id.begin());
    std::copy(signature_bytes->begin() + 10, signature_bytes->end(), signature.signature.begin());
    signature.trusted_comment = lines[2].substr(trusted_prefix.size());
    std::copy(global_bytes->begin(), global_bytes->end(), signature.global_signature.begin());
    return signature;
}

Result<void> verify_descriptor(const PublicKey& key, const Signature& signature, int fd) {
    // Comparing ids gives a clear message for the wrong key; the proof comes from the signature
    // checks below.
    if (signature.key_id != key.key_id)
        return Error{"пакет подписан другим ключом"};
    // Earlier reads may have moved the offset. Verification leaves it at the end, so a caller that
    // reads the same descriptor must seek back.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return Error{files::errno_text()};

    std::vector<std::uint8_t> message;
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Error{"не удалось прочитать пакет"};
        if (got == 0)
            break;
        // A prehashed signature needs only one 64 KiB buffer whatever the file size. The legacy
        // form signs the content itself, which must be in memory in one piece.
        if (signature.prehashed)
            crypto_generichash_update(&state, buffer.data(), static_cast<size_t>(got));
        else
            message.insert(message.end(), buffer.begin(), buffer.begin() + got);
    }
    // The 64-byte digest takes the place of the content as the signed message, so one check below
    // serves both algorithms.
    if (signature.prehashed) {
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash_final(&state, message.data(), message.size());
    }
    if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                    key.key.data()) != 0)
        return Error{"подпись пакета не сходится"};

    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix, which ties the comment to this very signature.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0)
        return Error{"подпись доверенного комментария не сходится"};
    return {};
}

Result<void> verify_file(const PublicKey& key, const Signature& signature,
                         const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error{files::errno_text()};
    files::Descriptor input(fd);
    return verify_descriptor(key, signature, input.get());
}

} // namespace mirovela::updates::minisign
