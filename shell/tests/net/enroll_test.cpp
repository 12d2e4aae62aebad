/*
 * Checks enrollment codes from their smallest parts up to whole texts: base64 decoding, time and
 * field reading, signature verification, the check of one code, and the scan of a text with
 * several. Tests on whole codes share one table of signed payloads, filled on first use and looked
 * up by name; the other tests need no signing step. Most tests are tables of cases whose expected
 * value is either a result or a refusal. Times are measured against the fixed `now` of the test
 * support, so the results do not depend on the clock.
 */
#include "net/enroll.h"
#include "net_test_support.h"

#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <sodium.h>

namespace mirovela {
namespace {

using enroll::Rejection;
using testing::good_payload;
using testing::SignedParts;
using testing::SignRequest;

using testing::now;

// Writes the 19 characters of a UTC time and appends the suffix as it is. A suffix such as
// "+05:00" does not shift the digits, which lets a test find out whether the reader takes the zone
// into account.
std::string time_text(std::int64_t seconds, const char* suffix = "Z") {
    std::time_t time = seconds;
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return std::string(text) + suffix;
}

// Two hex digits make one byte, so "af82" becomes two bytes. The null arguments mean that no
// separators are skipped and that neither the length nor the end position is reported.
std::string hex_to_bytes(std::string_view hex) {
    std::string bytes(hex.size() / 2, '\0');
    sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), hex.data(), hex.size(),
                   nullptr, nullptr, nullptr);
    return bytes;
}

// Every code the table needs, signed once by Node for the whole suite.
class EnrollmentCodes : public ::testing::Test {
  protected:
    // Signed once, on first use; a failure to sign fails the test instead of skipping it.
    static void sign_all() {
        // Names are the keys the tests pass to code(). Some payloads are raw text because a JSON
        // object in memory cannot hold the same key twice, as "v twice" needs. The malformed
        // payloads are signed like the others, so their refusal comes from the content and not
        // from the signature. "expires zone" lies 200 seconds back as written; with its +05:00
        // applied it would be 18200 seconds back and expired.
        std::map<std::string, SignRequest> requests = {
            {"good", {good_payload().dump()}},
            {"good padded", {good_payload({{"hostname", "padded-one"}}).dump(), true}},
            {"server", {good_payload({{"device", "server"}, {"hostname", "mac-mini"}}).dump()}},
            {"v2", {good_payload({{"v", 2}}).dump()}},
            {"v text", {good_payload({{"v", "1"}}).dump()}},
            {"v fraction",
             {R"({"v":1.0,"login_server":"https://gateway.mirovela.test","authkey":"tskey-auth-k"})"}},
            {"v twice",
             {R"({"v":1,"login_server":"https://gateway.mirovela.test","authkey":"tskey-auth-k","v":1})"}},
            {"no authkey", {good_payload({{"authkey", nullptr}}).dump()}},
            {"no login_server", {good_payload({{"login_server", nullptr}}).dump()}},
            {"client number", {good_payload({{"client", 5}}).dump()}},
            {"unknown member", {good_payload({{"colour", "green"}}).dump()}},
            {"array", {"[1,2]"}},
            {"not json", {"hello"}},
            {"trailing garbage", {good_payload().dump() + "x"}},
            {"other gateway", {good_payload({{"login_server", "https://evil.test"}}).dump()}},
            {"gateway suffix",
             {good_payload({{"login_server", "https://gateway.mirovela.test.evil"}}).dump()}},
            {"gateway port", {good_payload({{"login_server", "https://gateway.mirovela.test:443"}}).dump()}},
            {"gateway path",
             {good_payload({{"login_server", "https://gateway.mirovela.test/headscale"}}).dump()}},
            {"plain http", {good_payload({{"login_server", "http://gateway.mirovela.test"}}).dump()}},
            {"authkey prefix", {good_payload({{"authkey", "tskey-api-k1"}}).dump()}},
            {"expired 301", {good_payload({{"expires", time_text(now - 301)}}).dump()}},
            {"expired 299", {good_payload({{"expires", time_text(now - 299)}}).dump()}},
            {"expires zone", {good_payload({{"expires", time_text(now - 200, "+05:00")}}).dump()}},
            {"expires unreadable", {good_payload({{"expires", "next week"}}).dump()}},
            {"expired and v2", {good_payload({{"v", 2}, {"expires", time_text(now - 1000)}}).dump()}},
            {"expired and bad prefix",
             {good_payload({{"authkey", "x"}, {"expires", time_text(now - 1000)}}).dump()}},
            {"small-order R", {good_payload().dump(), false, "small-order-r"}},
            {"S plus L", {good_payload().dump(), false, "s-plus-l"}},
        };
        std::vector<SignRequest> list;
        // The signer takes a list without names, so results are matched by position. Both loops
        // walk the same unchanged map, whose order is by name and not as written above; a
        // different order in either loop would attach signatures to the wrong names.
        for (const auto& [name, request] : requests)
            list.push_back(request);
        auto signed_parts = testing::sign_with_node(list);
        std::size_t index = 0;
        for (const auto& [name, request] : requests)
            parts()[name] = signed_parts[index++];
    }
    // An empty table means that nothing has been signed yet. If signing throws, the table stays
    // empty and the next test of this fixture tries again.
    void SetUp() override {
        if (parts().empty())
            ASSERT_NO_THROW(sign_all());
    }
    // GoogleTest builds a new fixture object for each test, so the table has to be static to
    // outlive one of them. An ordinary member would cause a new signing run per test.
    static std::map<std::string, SignedParts>& parts() {
        static std::map<std::string, SignedParts> signed_codes;
        return signed_codes;
    }
    // at() throws for a name that sign_all does not list, so a mistyped name fails the test
    // instead of adding an empty entry.
    static std::string code(const std::string& name) { return parts().at(name).code(); }
};

// Each altered candidate is built so that it passes the earlier checks and fails at the one it is
// meant for. Otherwise a Foreign case could end early as Malformed and prove nothing about the
// signature.
TEST_F(EnrollmentCodes, each_candidate_gets_the_reason_of_its_first_failing_check) {
    const auto& good = parts().at("good");
    std::string tampered_payload = good.payload_part;
    // The replacement differs from the old character and is still in the base64 alphabet. The
    // payload therefore decodes, and only the signature can give the change away.
    tampered_payload[5] = tampered_payload[5] == 'A' ? 'B' : 'A';
    // Fills up to a multiple of 4: a remainder of 2 adds two signs, 3 adds one, and 0 adds none.
    // In the last case the text equals the good code, which is why the table expects acceptance
    // then.
    std::string padded_payload = good.payload_part + std::string((4 - good.payload_part.size() % 4) % 4, '=');
    // 64 bytes take 86 digits. Cutting two leaves 84, a multiple of 4 with no leftover bits, so
    // the part still decodes and is refused for its length. Cutting one would leave 85 digits,
    // which is no valid base64 at all.
    std::string short_signature =
        good.signature_part.substr(0, good.signature_part.size() - 2); // 84 digits: 63 bytes
    struct Case {
        std::string what;
        std::string candidate;
        std::optional<Rejection> reason; // nullopt: accepted
    };
    // Candidates that break two rules fix the order of the checks: version before expiry, and
    // expiry before key prefix. The 299 and 301 second cases put the tolerance for expired codes
    // between those two values. A re-encoded payload is Foreign although it decodes to the same
    // bytes, so the signature covers the text as written. A version of the wrong type is
    // Malformed, while a readable but different number is Outdated.
    const std::vector<Case> cases = {
        {"a good code", code("good"), std::nullopt},
        {"no slash after the prefix", "mirovela://enroll" + good.payload_part + "." + good.signature_part,
         std::nullopt},
        {"two slashes and one at the end",
         "mirovela://enroll//" + good.payload_part + "." + good.signature_part + "/", std::nullopt},
        {"signed and written with padding", code("good padded"), std::nullopt},
        {"unknown members are ignored", code("unknown member"), std::nullopt},
        {"login server with a path", code("gateway path"), std::nullopt},
        {"expired 299 seconds ago", code("expired 299"), std::nullopt},
        {"a zone offset is ignored", code("expires zone"), std::nullopt},
        {"an unreadable expiry sets no limit", code("expires unreadable"), std::nullopt},
        {"no dot", "mirovela://enroll/" + good.payload_part, Rejection::Malformed},
        {"two dots", code("good") + ".AAAA", Rejection::Malformed},
        {"payload not base64", "mirovela://enroll/@@@." + good.signature_part, Rejection::Malformed},
        {"signature not base64", "mirovela://enroll/" + good.payload_part + ".@@@", Rejection::Malformed},
        {"standard alphabet", "mirovela://enroll/" + good.payload_part + ".++//", Rejection::Malformed},
        {"payload re-encoded with padding", "mirovela://enroll/" + padded_payload + "." + good.signature_part,
         padded_payload == good.payload_part ? std::nullopt : std::optional(Rejection::Foreign)},
        {"payload changed after signing", "mirovela://enroll/" + tampered_payload + "." + good.signature_part,
         Rejection::Foreign},
        {"signature of 63 bytes", "mirovela://enroll/" + good.payload_part + "." + short_signature,
         Rejection::Foreign},
        {"signature with a small-order R", code("small-order R"), Rejection::Foreign},
        {"signature with S not reduced", code("S plus L"), Rejection::Foreign},
        {"payload not an object", code("array"), Rejection::Malformed},
        {"payload not JSON", code("not json"), Rejection::Malformed},
        {"payload with trailing text", code("trailing garbage"), Rejection::Malformed},
        {"member given twice", code("v twice"), Rejection::Malformed},
        {"required member missing (authkey)", code("no authkey"), Rejection::Malformed},
        {"required member missing (login_server)", code("no login_server"), Rejection::Malformed},
        {"version as text", code("v text"), Rejection::Malformed},
        {"version as fraction", code("v fraction"), Rejection::Malformed},
        {"optional member of the wrong type", code("client number"), Rejection::Malformed},
        {"version 2", code("v2"), Rejection::Outdated},
        {"another gateway", code("other gateway"), Rejection::Foreign},
        {"gateway name as a prefix", code("gateway suffix"), Rejection::Foreign},
        {"gateway with a port", code("gateway port"), Rejection::Foreign},
        {"plain http", code("plain http"), Rejection::Foreign},
        {"expired 301 seconds ago", code("expired 301"), Rejection::Expired},
        {"outdated is checked before expiry", code("expired and v2"), Rejection::Outdated},
        {"expiry is checked before the key prefix", code("expired and bad prefix"), Rejection::Expired},
        {"key without the prefix", code("authkey prefix"), Rejection::Malformed},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto checked = enroll::check(test.candidate, testing::test_settings(), now);
        // The variant is tested with ASSERT first because std::get throws on the wrong
        // alternative. An accepted code must carry the candidate unchanged, with the slashes it
        // was given.
        if (!test.reason) {
            ASSERT_TRUE(std::holds_alternative<enroll::Parsed>(checked));
            EXPECT_EQ(std::get<enroll::Parsed>(checked).code, test.candidate);
        } else {
            ASSERT_TRUE(std::holds_alternative<Rejection>(checked));
            EXPECT_EQ(std::get<Rejection>(checked), *test.reason);
        }
    }
}

// The same code is accepted under the unmodified test settings, so the key is the only possible
// cause of the refusal.
TEST_F(EnrollmentCodes, a_code_from_another_key_is_foreign) {
    auto settings = testing::test_settings();
    settings.verification_key = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="; // RFC 8032 test 1 key
    auto checked = enroll::check(code("good"), settings, now);
    ASSERT_TRUE(std::holds_alternative<Rejection>(checked));
    EXPECT_EQ(std::get<Rejection>(checked), Rejection::Foreign);
}

// A scan succeeds when at least one code is accepted, and the rejected ones then go unmentioned.
// When none is accepted, the first rejection in the text chooses the message; a text without codes
// gets the same message as a malformed one.
TEST_F(EnrollmentCodes, scanning_a_text_finds_checks_and_orders_the_codes) {
    struct Case {
        std::string what;
        std::string text;
        std::vector<std::string> hostnames; // of the accepted codes; empty: the scan fails
        std::string error;
    };
    const std::string good = code("good"), server = code("server");
    // Swapping the expired and the malformed code between two cases shows that position decides
    // and not the kind of rejection. The server code comes first in the opening case, so the
    // expected order is that of the text and not of the names.
    const std::vector<Case> cases = {
        {"codes in order, one per line, with other lines around",
         "Файл подключения\nserver: http://mac-mini:8000\r\n" + server + "\r\n  " + good + "  \n",
         {"mac-mini", "ivan-laptop"},
         ""},
        {"the same code twice counts once", good + "\n" + good, {"ivan-laptop"}, ""},
        {"only the first code of a line counts", good + " " + server, {"ivan-laptop"}, ""},
        {"a code inside a sentence ends at the next blank",
         "код: " + server + "\u00a0и всё",
         {"mac-mini"},
         ""},
        {"an expired code and a valid one", code("expired 301") + "\n" + good, {"ivan-laptop"}, ""},
        {"the first rejection decides: malformed",
         "mirovela://enroll/bad\n" + code("expired 301"),
         {},
         "Неверный код"},
        {"the first rejection decides: expired",
         code("expired 301") + "\nmirovela://enroll/bad",
         {},
         "Срок кода истёк — запросите новый"},
        {"foreign", code("other gateway"), {}, "Код не от Mirovela"},
        {"outdated", code("v2"), {}, "Обновите приложение"},
        {"no code at all", "server: http://x\ntoken: abc", {}, "Неверный код"},
        {"an empty text", "", {}, "Неверный код"},
        {"a prefix in the middle of a word still counts", "xmirovela://enroll/bad", {}, "Неверный код"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto scanned = enroll::scan(test.text, testing::test_settings(), now);
        // An empty list marks a case that must fail, and only then is the error text compared.
        // Accepted codes therefore need at least one entry here.
        if (test.hostnames.empty()) {
            ASSERT_FALSE(scanned.ok());
            EXPECT_EQ(scanned.error().message, test.error);
            continue;
        }
        ASSERT_TRUE(scanned.ok()) << scanned.error().message;
        std::vector<std::string> hostnames;
        // The hostname is optional in a payload; a code without one would show up as an empty
        // entry and not vanish from the comparison.
        for (const auto& parsed : scanned->codes)
            hostnames.push_back(parsed.payload.hostname.value_or(""));
        EXPECT_EQ(hostnames, test.hostnames);
    }
    // scan_bundle reports accepted codes and rejections side by side, the latter in text order.
    // The last line has no dot and so counts as Malformed, behind the Expired one.
    auto mixed = enroll::scan_bundle(code("expired 301") + "\n" + good + "\nmirovela://enroll/x",
                                     testing::test_settings(), now);
    EXPECT_EQ(mixed.codes.size(), 1u);
    EXPECT_EQ(mixed.rejections, (std::vector{Rejection::Expired, Rejection::Malformed}));
}

// Padding may be left out or must be exact, and unused bits must be zero. "YQ" carries 12 bits: 8
// for "a" and 4 zeros. "YR" differs only in the last of those 4 bits and is refused, so two
// different digit strings cannot stand for the same bytes.
TEST(EnrollmentDecoding, url_safe_base64_with_or_without_canonical_padding) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"YQ", "a"},
        {"YQ==", "a"},
        {"YWI", "ab"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"-_8", "\xfb\xff"},
        {"YR", std::nullopt},   // leftover bits not zero
        {"YWJ", std::nullopt},  // leftover bits not zero
        {"YR==", std::nullopt}, // leftover bits not zero, padded
        {"YQ=", std::nullopt},  // padding short
        {"YQ===", std::nullopt},
        {"YWJj=", std::nullopt},
        {"Y", std::nullopt},
        {"+/8", std::nullopt}, // standard alphabet
        {"YQ ", std::nullopt},
        {"Y Q", std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(enroll::decode(test.text), test.bytes) << '"' << test.text << '"';
}

// Only the digits at their fixed places count. Separators may be any character and the rest of the
// text is ignored: with its +03:00 applied, the 2000-02-29 case would be 951771600 and not
// 951782400. Signs and blanks in a digit's place are refused, although common number parsers
// accept them in front.
TEST(EnrollmentTimes, epoch_seconds_reads_the_first_nineteen_characters_as_utc) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> seconds;
    };
    const std::vector<Case> cases = {
        {"1970-01-01T00:00:00", 0},
        {"1970-01-01T00:00:00Z", 0},
        {"2000-02-29T00:00:00+03:00", 951782400},
        {"2026-12-15T00:00:00.123456Z", now},
        {"2026x12x15 00:00:00", now},
        {"1969-12-31T23:59:59Z", -1},
        {"0000-01-01T00:00:00", -62167219200},
        {"2026-12-15T00:00:60", now + 60}, // not range-checked
        {"2026-12-15T00:00:0", std::nullopt},
        {"2026-12-15", std::nullopt},
        {"2026-1a-15T00:00:00", std::nullopt},
        {"+026-12-15T00:00:00", std::nullopt},
        {"2026-12-15T00:00: 0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(enroll::epoch_seconds(test.text), test.seconds) << test.text;
    // The round trip compares the calendar arithmetic with that of the C library. The values are
    // the last second before 29 February 2000, an ordinary time in 2009, the start of 2100, which
    // is no leap year, and the last second of 9999, where four year digits end.
    for (std::int64_t seconds : {951782399LL, 1234567890LL, 4102444800LL, 253402300799LL})
        EXPECT_EQ(enroll::epoch_seconds(time_text(seconds)), seconds);
}

TEST(EnrollmentFields, field_takes_the_first_nonempty_line_for_the_key) {
    struct Case {
        std::string text;
        std::optional<std::string> server;
    };
    const std::vector<Case> cases = {
        {"server: http://mac-mini:8000", "http://mac-mini:8000"},
        {"server:http://a", "http://a"},
        {"  server:   http://a  \r\ntoken: t", "http://a"},
        {"server : http://a", std::nullopt},
        {"Server: http://a", std::nullopt},
        {"server:\nserver: http://second", "http://second"},
        {"server:   \t", std::nullopt},
        {"servers: http://a", std::nullopt},
        {"\u00a0server: http://a\u3000", "http://a"},
        {"token: t", std::nullopt},
        {"server: http://first\nserver: http://second", "http://first"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(enroll::field(test.text, "server"), test.server) << test.text;
}

// Keys, messages and signatures are written as hex, and the first message is empty.
TEST(EnrollmentSignatures, rfc8032_test_vectors_verify_and_a_changed_bit_does_not) {
    struct Vector {
        const char* public_key;
        const char* message;
        const char* signature;
    };
    const std::vector<Vector> vectors = {
        {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25"
         "bf5f0595bbe24655141438e7a100b"},
        {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387"
         "b2eaeb4302aeeb00d291612bb0c00"},
        {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7"
         "c15e9716ed28dc027beceea1ec40a"},
    };
    for (const auto& vector : vectors) {
        auto key = hex_to_bytes(vector.public_key), message = hex_to_bytes(vector.message),
             signature = hex_to_bytes(vector.signature);
        EXPECT_TRUE(enroll::verify_signature(signature, message, key)) << vector.public_key;
        // One bit is flipped in one part at a time and flipped back afterwards, so each refusal
        // has a single cause. The empty message has no first byte to change, which leaves 2
        // changes for the first vector and 3 for each of the others.
        for (std::string* part : {&key, &message, &signature}) {
            if (part->empty())
                continue;
            (*part)[0] ^= 1;
            EXPECT_FALSE(enroll::verify_signature(signature, message, key)) << vector.public_key;
            (*part)[0] ^= 1;
        }
        // All parts are restored by now, so the missing last byte is the only reason to refuse.
        EXPECT_FALSE(enroll::verify_signature(signature.substr(0, 63), message, key));
    }
}

TEST(EnrollmentSignatures, small_order_keys_and_points_are_refused) {
    // Points of order 1, 2, 4 and 8 (and non-canonical encodings of them). With such a key and R,
    // and S = 0, the cofactorless equation [S]B = R + [k]A holds for every message.
    const std::vector<const char*> small_order_points = {
        "0100000000000000000000000000000000000000000000000000000000000000",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "0000000000000000000000000000000000000000000000000000000000000000",
        "0000000000000000000000000000000000000000000000000000000000000080",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    };
    const std::string message = "eyJ2IjoxfQ";
    for (const char* point : small_order_points) {
        auto key = hex_to_bytes(point);
        // The first 32 bytes of a signature are R and the last 32 are S, so the same point serves
        // as key and as R, with S = 0.
        auto signature = key + std::string(32, '\0');
        EXPECT_FALSE(enroll::verify_signature(signature, message, key)) << point;
    }
    // A whole code against a small-order verification key.
    auto settings = testing::test_settings();
    settings.verification_key = "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    auto payload_part = std::string("eyJ2IjoxLCJsb2dpbl9zZXJ2ZXIiOiJodHRwczovL2dhdGV3YXkubWlyb3ZlbGEudGVzdCIs"
                                    "ImF1dGhrZXkiOiJ0c2tleS1hdXRoLWsifQ");
    // 2 + 84 digits are 86, the length of a full 64-byte signature, so the refusal cannot come
    // from its size.
    auto signature_part = "AQ" + std::string(84, 'A'); // identity R, S = 0
    auto checked = enroll::check("mirovela://enroll/" + payload_part + "." + signature_part, settings, now);
    ASSERT_TRUE(std::holds_alternative<Rejection>(checked));
    EXPECT_EQ(std::get<Rejection>(checked), Rejection::Foreign);
}

// 32 key bytes take 44 base64 characters with padding, and "tskey-auth-" has 11. Only the shapes
// are compared, so replacing a value by another of the same length passes.
TEST(EnrollmentSettings, the_built_in_settings_have_their_fixed_shapes) {
    auto settings = enroll::Settings::built_in();
    EXPECT_EQ(settings.verification_key.size(), 44u);
    EXPECT_EQ(settings.authkey_prefix.size(), 11u);
    EXPECT_FALSE(settings.gateway_host.empty());
}

} // namespace
} // namespace mirovela
