// Enrollment codes: the signed codes that let a device join the private network, found in an
// enrollment text (a connection file, a scanned QR code or a mirovela://enroll link).
#pragma once

#include "support/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mirovela::enroll {

inline constexpr std::string_view code_prefix = "mirovela://enroll";

// What every accepted code must match; fixed when the program is built.
struct Settings {
    std::string verification_key; // 32-byte Ed25519 public key in standard base64 with padding
    std::string gateway_host;
    std::string authkey_prefix;

    static Settings built_in();
};

struct Payload {
    std::int64_t v = 0;
    std::string login_server;
    std::string authkey;
    std::optional<std::string> client;
    std::optional<std::string> device;
    std::optional<std::string> hostname;
    std::optional<std::string> expires;
};

enum class Rejection { Malformed = 0, Foreign = 1, Outdated = 2, Expired = 3 };
std::string rejection_text(Rejection reason);

struct Parsed {
    std::string code;
    Payload payload;
};

struct Bundle {
    std::vector<Parsed> codes;
    std::vector<Rejection> rejections;
};

// URL-safe base64, first without padding, then with canonical padding. Leftover bits must be zero.
std::optional<std::string> decode(std::string_view text);

// Strict Ed25519 (RFC 8032 plus refusal of small-order keys and signature points, and of
// non-canonical encodings).
bool verify_signature(std::string_view signature, std::string_view message, std::string_view public_key);

// One JSON object with the members of a Payload; none for anything unreadable, including a
// member given twice.
std::optional<Payload> parse_payload(std::string_view json);

// The first 19 characters of an RFC 3339 time, taken as UTC; none when a number is not digits.
std::optional<std::int64_t> epoch_seconds(std::string_view expires);

// The value of the first "key: value" line for `key`, trimmed; none when absent or empty.
std::optional<std::string> field(std::string_view text, std::string_view key);

// Checks one candidate (the text from "mirovela://enroll" to the next blank).
std::variant<Parsed, Rejection> check(std::string_view candidate, const Settings& settings,
                                      std::int64_t now_seconds);

// Every candidate of the text, checked once each, in order.
Bundle scan_bundle(std::string_view text, const Settings& settings, std::int64_t now_seconds);

// The accepted codes, or the text of the first rejection ("Неверный код" when there was none).
Result<Bundle> scan(std::string_view text, const Settings& settings, std::int64_t now_seconds);

} // namespace mirovela::enroll
