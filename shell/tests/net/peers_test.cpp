/*
 * Covers how the peer list and the saved server setting are read. Table cases hand text straight
 * to parse_peers and peer_address, while the later tests build a FakeNetwork and call peers and
 * saved_server with its environment. The fake client there prints the status the test has set and
 * records its arguments. Input that is unusable as a whole is expected to give an empty list or no
 * value. Those later tests change files or the environment between calls, so the order of their
 * steps matters.
 */
#include "net/peers.h"
#include "net_test_support.h"

#include <gtest/gtest.h>

namespace mirovela {
namespace {

using net::Peer;
namespace fs = std::filesystem;

TEST(PeerList, parse_peers_names_each_peer_with_an_address_in_key_order) {
    struct Case {
        std::string what;
        std::string status;
        std::vector<Peer> peers;
    };
    // Expected lists are in order of the JSON keys, not of the text. In the first case "nodekey:b"
    // is written first, but "nodekey:a" sorts before it, so "phone.." comes first and loses both
    // dots.
    const std::vector<Case> cases = {
        {"DNS name without its final dots, keys sorted",
         R"({"Peer":{"nodekey:b":{"DNSName":"mac-mini.tail1234.ts.net.","HostName":"Mac-Mini","TailscaleIPs":["100.64.0.7","fd7a::7"]},)"
         R"("nodekey:a":{"DNSName":"phone..","TailscaleIPs":["100.64.0.9"]}}})",
         {{"phone", "100.64.0.9"}, {"mac-mini.tail1234.ts.net", "100.64.0.7"}}},
        {"host name when the DNS name is empty or missing",
         R"({"Peer":{"a":{"DNSName":"","HostName":"studio","TailscaleIPs":["100.64.0.1"]},"b":{"HostName":"","TailscaleIPs":["100.64.0.2"]}}})",
         {{"studio", "100.64.0.1"}, {"", "100.64.0.2"}}},
        {"neither name",
         R"({"Peer":{"a":{"DNSName":5,"HostName":null,"TailscaleIPs":["100.64.0.3"]}}})",
         {{"", "100.64.0.3"}}},
        {"peers without a usable first address are left out",
         R"({"Peer":{"a":{"HostName":"x","TailscaleIPs":[]},"b":{"HostName":"y"},"c":{"HostName":"z","TailscaleIPs":[""]},)"
         R"("d":{"HostName":"w","TailscaleIPs":[7,"100.64.0.4"]},"e":{"HostName":"v","TailscaleIPs":"100.64.0.5"},"f":3,)"
         R"("g":{"HostName":"u","TailscaleIPs":["100.64.0.6",""]}}})",
         {{"u", "100.64.0.6"}}},
        {"keys in plain character order",
         R"({"Peer":{"b":{"HostName":"b","TailscaleIPs":["2"]},"B":{"HostName":"B","TailscaleIPs":["1"]},)"
         R"("a":{"HostName":"a","TailscaleIPs":["3"]}}})",
         {{"B", "1"}, {"a", "3"}, {"b", "2"}}},
        {"no Peer member", R"({"BackendState":"Running"})", {}},
        {"Peer not an object", R"({"Peer":[{"HostName":"x","TailscaleIPs":["1"]}]})", {}},
        {"Peer null", R"({"Peer":null})", {}},
        {"not JSON", "tailscaled is not running", {}},
        {"JSON with trailing text", R"({"Peer":{}} x)", {}},
        {"empty", "", {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(net::parse_peers(test.status), test.peers) << test.what;
}

TEST(PeerList, peer_address_compares_the_first_label_ignoring_case) {
    // Two names share the first label once case is ignored, and the earlier one wins, so the order
    // of this list decides the answer 100.64.0.7. The Cyrillic name needs case folding beyond
    // ASCII.
    const std::vector<Peer> peers = {{"Mac-Mini.tail1234.ts.net", "100.64.0.7"},
                                     {"mac-mini.other", "100.64.0.8"},
                                     {"", "100.64.0.1"},
                                     {"СЕРВЕР", "100.64.0.2"}};
    struct Case {
        std::string host;
        std::optional<std::string> address;
    };
    const std::vector<Case> cases = {
        {"mac-mini", "100.64.0.7"}, {"Mac-Mini", "100.64.0.7"},   {"MAC-MINI.anything.example", "100.64.0.7"},
        {"mac", std::nullopt},      {"100.64.0.7", std::nullopt}, {"", "100.64.0.1"},
        {".hidden", "100.64.0.1"},  {"сервер", "100.64.0.2"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(net::peer_address(peers, test.host), test.address) << test.host;
    EXPECT_EQ(net::peer_address({}, "mac-mini"), std::nullopt);
}

TEST(PeerList, the_status_call_reaches_the_client_with_its_socket) {
    testing::FakeNetwork network;
    // The byte E9 is not valid UTF-8 here. The peer must survive it, with the byte replaced by
    // U+FFFD, which is EF BF BD in UTF-8.
    network.set_status("{\"Peer\":{\"k\":{\"HostName\":\"caf\xe9\",\"TailscaleIPs\":[\"100.64.0.7\"]}}}");
    EXPECT_EQ(net::peers(network.environment), (std::vector<Peer>{{"caf\xef\xbf\xbd", "100.64.0.7"}}));
    EXPECT_EQ(network.client_calls(),
              (std::vector<std::vector<std::string>>{
                  {"--socket=" + (network.data_dir() / "socket").string(), "status", "--json"}}));

    fs::remove(network.resources() / "tailscale-status.json"); // the client prints nothing and fails
    EXPECT_TRUE(net::peers(network.environment).empty());

    // A good status goes back first, so the empty results below come from the missing home and the
    // missing client program, not from the status.
    network.set_status(R"({"Peer":{"k":{"HostName":"x","TailscaleIPs":["1"]}}})");
    // Changing a copy leaves the network's own home in place for the last check.
    auto homeless = network.environment;
    homeless.home.reset();
    EXPECT_TRUE(net::peers(homeless).empty());
    fs::remove(network.resources() / "tailscale");
    EXPECT_TRUE(net::peers(network.environment).empty());
}

TEST(SavedServer, the_settings_file_gives_the_server_url_or_the_host_on_port_8000) {
    testing::FakeNetwork network;
    auto path = *network.environment.home / "Library/Application Support/Mirovela/network.json";
    EXPECT_EQ(net::saved_server(network.environment), std::nullopt); // no file
    struct Case {
        std::string settings;
        std::optional<std::string> server;
    };
    const std::vector<Case> cases = {
        {R"({"server_url":"http://mac-mini:8000/","server_host":"other"})", "http://mac-mini:8000/"},
        {R"({"server_url":"","server_host":"mac-mini"})", "http://mac-mini:8000"},
        {R"({"server_url":null,"server_host":"mac-mini"})", "http://mac-mini:8000"},
        {R"({"server_url":5,"server_host":"mac-mini"})", "http://mac-mini:8000"},
        {R"({"server_url":"","server_host":""})", std::nullopt},
        {R"({"server_url":null,"server_host":null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"(["http://mac-mini:8000"])", std::nullopt},
        {R"({"server_url":"http://x")", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& test : cases) {
        // The file is rewritten for each case, so an answer remembered from an earlier call would
        // fail the next one.
        testing::write_file(path, test.settings);
        EXPECT_EQ(net::saved_server(network.environment), test.server) << test.settings;
    }
    network.environment.home.reset();
    EXPECT_EQ(net::saved_server(network.environment), std::nullopt);
}

} // namespace
} // namespace mirovela
