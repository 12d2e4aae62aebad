/*
 * Finds the signed codes in a piece of text and decides, one by one, whether each may be used to
 * join. Control runs from scan to scan_bundle, which cuts candidates out of the lines, and on to
 * check, which splits a candidate into payload and signature, verifies the signature and only then
 * reads the JSON. Nothing is kept between calls: the key, the expected host and the current time
 * come in as arguments, so the same input gives the same verdict.
 */
#include "net/enroll.h"

#include "net/enrollment_settings.h"
#include "net/text.h"
#include "support/json.h"

#include <algorithm>
#include <set>
#include <sodium.h>

namespace mirovela::enroll {

namespace {

// Decoded bytes never outnumber the base64 characters, so a buffer of the text's own size is
// enough; it is cut to the real length at the end.
std::optional<std::string> base64_decode(std::string_view text, int variant) {
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, &end, variant) != 0)
        return std::nullopt;
    // Given an end pointer, libsodium stops at the first foreign character and still reports
    // success, so text with a tail would pass without this test.
    if (end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// Empty text gives 0, and nothing guards against overflow, so pass short pieces; epoch_seconds
// passes two or four characters.
std::optional<std::int64_t> digits(std::string_view text) {
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Days since 1970-01-01 in the proleptic Gregorian calendar (H. Hinnant's days_from_civil).
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    year -= month <= 2;
    // Integer division rounds towards zero, so negative years are shifted by 399 to round down and
    // keep year_of_era within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t month_index = (month + 9) % 12;
    // Gives days since 1 March without a month table: January has index 10, and (153 * 10 + 2) / 5
    // is 306, the days from March through December.
    const std::int64_t day_of_year = (153 * month_index + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era of 400 years has 146097 days, and 719468 days lie between 1 March of year 0 and
    // 1970-01-01. For 1970-01-01 the era is 4 and day_of_era 135080, so 584388 + 135080 - 719468
    // gives 0.
    return era * 146097 + day_of_era - 719468;
}

// The views point into the text and must not outlive it. Text ending in a newline yields a last
// empty line, and empty text yields one empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        auto newline = text.find('\n', start);
        auto line =
            text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        if (newline != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (newline == std::string_view::npos)
            break;
        start = newline + 1;
    }
    return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

Settings Settings::built_in() {
    return {build::enrollment_key, build::gateway_host, build::authkey_prefix};
}

std::string rejection_text(Rejection reason) {
    switch (reason) {
    case Rejection::Malformed:
        return "Неверный код";
    case Rejection::Foreign:
        return "Код не от Mirovela";
    case Rejection::Outdated:
        return "Обновите приложение";
    case Rejection::Expired:
        return "Срок кода истёк — запросите новый";
    }
    // Reached only when the value is none of the four enumerators.
    return "Неверный код";
}

std::optional<std::string> decode(std::string_view text) {
    // "QQ" decodes here; "QQ==" fails because the padding is left over, and succeeds in the second
    // attempt.
    if (auto bytes = base64_decode(text, sodium_base64_VARIANT_URLSAFE_NO_PADDING))
        return bytes;
    return base64_decode(text, sodium_base64_VARIANT_URLSAFE);
}

bool verify_signature(std::string_view signature, std::string_view message, std::string_view public_key) {
    // The libsodium call takes bare pointers and reads fixed lengths, so shorter input would be
    // read past its end.
    if (signature.size() != crypto_sign_BYTES || public_key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    // Repeated calls are fine: sodium_init answers 1 when the library is already set up, and only
    // a negative value means failure.
    if (sodium_init() < 0)
        return false;
    // libsodium refuses non-canonical S, small-order R and small-order or non-canonical keys.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       reinterpret_cast<const unsigned char*>(public_key.data())) == 0;
}

std::optional<Payload> parse_payload(std::string_view json) {
    // The parser keeps the last of two equal keys; the callback notices the second one at the top.
    bool repeated = false;
    std::set<std::string> top_level_keys;
    // Depth 1 means keys of the outermost object; repeats inside nested objects are not counted.
    // Returning true keeps the parsed value in the result.
    auto notice_repeats = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 &&
            !top_level_keys.insert(parsed.get<std::string>()).second)
            repeated = true;
        return true;
    };
    Json object = Json::parse(json.begin(), json.end(), notice_repeats, /*allow_exceptions=*/false);
    if (object.is_discarded() || !object.is_object() || repeated)
        return std::nullopt;

    Payload payload;
    auto version = object.find("v");
    if (version == object.end() || !version->is_number_integer())
        return std::nullopt;
    // A number above INT64_MAX would not fit the signed field, so it becomes 0, which check then
    // answers with Outdated like other versions that are not 1.
    payload.v = version->is_number_unsigned() && version->get<std::uint64_t>() > INT64_MAX
                    ? 0
                    : version->get<std::int64_t>();
    auto required_text = [&](const char* key, std::string& into) {
        auto member = object.find(key);
        if (member == object.end() || !member->is_string())
            return false;
        into = member->get<std::string>();
        return true;
    };
    // Null counts as absent, while a value of another type, such as a number, makes the whole
    // payload unreadable.
    auto optional_text = [&](const char* key, std::optional<std::string>& into) {
        auto member = object.find(key);
        if (member == object.end() || member->is_null())
            return true;
        if (!member->is_string())
            return false;
        into = member->get<std::string>();
        return true;
    };
    if (!required_text("login_server", payload.login_server) || !required_text("authkey", payload.authkey) ||
        !optional_text("client", payload.client) || !optional_text("device", payload.device) ||
        !optional_text("hostname", payload.hostname) || !optional_text("expires", payload.expires))
        return std::nullopt;
    return payload;
}

std::optional<std::int64_t> epoch_seconds(std::string_view expires) {
    // The fixed offsets below need 19 characters. "2024-01-02T03:04:05Z" gives 1704164645; the
    // characters between the numbers are not looked at.
    if (expires.size() < 19)
        return std::nullopt;
    auto year = digits(expires.substr(0, 4));
    auto month = digits(expires.substr(5, 2));
    auto day = digits(expires.substr(8, 2));
    auto hour = digits(expires.substr(11, 2));
    auto minute = digits(expires.substr(14, 2));
    auto second = digits(expires.substr(17, 2));
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    return days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

std::optional<std::string> field(std::string_view text, std::string_view key) {
    for (auto line : lines_of(text)) {
        line = text::trim_whitespace(line);
        // The colon must follow the key directly, so a longer key that merely begins with this one
        // does not match. A matching line with an empty value is passed over and the search goes
        // on.
        if (!starts_with(line, key) || line.substr(key.size(), 1) != ":")
            continue;
        auto value = text::trim_whitespace(line.substr(key.size() + 1));
        if (!value.empty())
            return std::string(value);
    }
    return std::nullopt;
}

std::variant<Parsed, Rejection> check(std::string_view candidate, const Settings& settings,
                                      std::int64_t now_seconds) {
    std::string_view body = text::trim_whitespace(candidate);
    if (starts_with(body, code_prefix))
        body.remove_prefix(code_prefix.size());
    // The slash is not in the URL-safe base64 alphabet, so stripping it from both ends cannot take
    // away part of a code.
    while (body.starts_with('/'))
        body.remove_prefix(1);
    while (body.ends_with('/'))
        body.remove_suffix(1);

    // Exactly one dot must separate payload and signature; none or a second one makes the code
    // malformed.
    auto dot = body.find('.');
    if (dot == std::string_view::npos || body.find('.', dot + 1) != std::string_view::npos)
        return Rejection::Malformed;
    std::string_view payload_part = body.substr(0, dot);
    auto payload_bytes = decode(payload_part);
    if (!payload_bytes)
        return Rejection::Malformed;
    auto signature = decode(body.substr(dot + 1));
    if (!signature)
        return Rejection::Malformed;

    // The signature covers the payload as it is written in base64, not the decoded bytes, so
    // payload_part must reach this call unchanged. A verification key that cannot be decoded
    // rejects codes as Foreign.
    auto key = base64_decode(settings.verification_key, sodium_base64_VARIANT_ORIGINAL);
    if (!key || !verify_signature(*signature, payload_part, *key))
        return Rejection::Foreign;

    // Parsing waits until the signature has matched, so the JSON of a foreign code is never
    // interpreted.
    auto payload = parse_payload(*payload_bytes);
    if (!payload)
        return Rejection::Malformed;
    if (payload->v != 1)
        return Rejection::Outdated;

    std::string_view server = payload->login_server;
    if (!starts_with(server, "https://"))
        return Rejection::Foreign;
    server.remove_prefix(std::string_view("https://").size());
    // Everything up to the first slash must equal the gateway host, a port included. Comparing
    // only the beginning would accept longer names that start with it.
    if (server.substr(0, server.find('/')) != settings.gateway_host)
        return Rejection::Foreign;

    if (payload->expires) {
        // Allows 300 seconds of clock difference: with an expiry of 1000, a clock at 1300 still
        // passes and 1301 is refused.
        if (auto expires_at = epoch_seconds(*payload->expires);
            expires_at && *expires_at - now_seconds < -300)
            return Rejection::Expired;
    }
    if (!starts_with(payload->authkey, settings.authkey_prefix))
        return Rejection::Malformed;
    return Parsed{std::string(candidate), std::move(*payload)};
}

Bundle scan_bundle(std::string_view text, const Settings& settings, std::int64_t now_seconds) {
    Bundle bundle;
    // Holds views into the text, which stays alive for the whole call.
    std::vector<std::string_view> seen;
    for (auto line : lines_of(text)) {
        // A line gives at most one candidate, starting at its first prefix; words before it are
        // ignored.
        auto start = line.find(code_prefix);
        if (start == std::string_view::npos)
            continue;
        auto candidate = line.substr(start);
        candidate = candidate.substr(0, text::find_whitespace(candidate));
        // Copies are compared character by character, and a repeat adds neither a second code nor
        // a second rejection.
        if (std::find(seen.begin(), seen.end(), candidate) != seen.end())
            continue;
        seen.push_back(candidate);
        auto checked = check(candidate, settings, now_seconds);
        if (auto* parsed = std::get_if<Parsed>(&checked))
            bundle.codes.push_back(std::move(*parsed));
        else
            bundle.rejections.push_back(std::get<Rejection>(checked));
    }
    return bundle;
}

Result<Bundle> scan(std::string_view text, const Settings& settings, std::int64_t now_seconds) {
    auto bundle = scan_bundle(text, settings, now_seconds);
    // One accepted code is enough for success; rejections of the others travel along in the
    // bundle.
    if (!bundle.codes.empty())
        return bundle;
    return Error{
        rejection_text(bundle.rejections.empty() ? Rejection::Malformed : bundle.rejections.front())};
}

} // namespace mirovela::enroll
