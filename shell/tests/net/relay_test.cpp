/*
 * Drives net::Relay over real loopback sockets. A client connects to the relay port, the relay
 * asks a CONNECT proxy for the target last given to bridge_to, and the bytes then pass to a
 * loopback server and back. One fixture uses the fake daemon as that proxy, the other starts squid
 * or tinyproxy. The usual order is routes, daemon, bridge_to, then clients, and some tests depart
 * from it on purpose. The leak tests compare thread and descriptor counts with earlier ones and
 * wait for them to fall, because cleanup may finish after the client has left.
 */
#include "net/net.h"
#include "net/relay.h"
#include "net_test_support.h"
#include "support/process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace mirovela {
namespace {

namespace fs = std::filesystem;
using testing::connect_loopback;
using testing::eventually;
using testing::LoopbackServer;
using testing::receive_exactly;
using testing::receive_until_closed;
using testing::send_text;

// The fixed seed gives the same bytes on every run, so a failure can be repeated. The cast keeps
// the low byte of each number, so zero bytes and bytes above 127 occur too.
std::string random_bytes(std::size_t size) {
    std::mt19937 generator(42);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// Sends the bytes, half-closes, and reads the echo until the relay closes.
std::string echo_through(std::uint16_t port, const std::string& bytes) {
    int fd = connect_loopback(port);
    // The marker text makes a failed connection show up in the caller's comparison instead of
    // looking like an empty echo.
    if (fd < 0)
        return "<no connection>";
    std::string received;
    // Reading has to run beside the sending: with a payload larger than the socket buffers, an
    // echo nobody drains would fill them and block both directions.
    std::thread reader([&] { received = receive_until_closed(fd); });
    // The half-close after the send tells the echo server that the input is over. It then closes,
    // and that close is what ends the reader.
    send_text(fd, bytes);
    ::shutdown(fd, SHUT_WR);
    // Joining first keeps the descriptor open while the reader uses it, and makes its writes to
    // the string visible here.
    reader.join();
    ::close(fd);
    return received;
}

// Sends the bytes and reads as many back, keeping the connection open both ways (squid ends a
// tunnel at the first half-close).
std::string exchange_through(std::uint16_t port, const std::string& bytes) {
    int fd = connect_loopback(port);
    if (fd < 0)
        return "<no connection>";
    std::string received;
    // Reading ends at the number of bytes sent, so no close from the peer is awaited. The separate
    // thread again drains the echo while a large payload is still going out.
    std::thread reader([&] { received = receive_exactly(fd, bytes.size()); });
    send_text(fd, bytes);
    reader.join();
    ::close(fd);
    return received;
}

// Members are destroyed in reverse order, so the relay goes first, while its peers still exist,
// and the network, whose destructor stops the daemons, goes last.
class RelayThroughFakeDaemon : public ::testing::Test {
  protected:
    void SetUp() override {
        // Keys are the host:port pairs of the CONNECT request. "deny" is answered with 403, while
        // "old" has a working peer but an HTTP/1.0 answer.
        network.set_routes({{"peer:8000", {{"to", echo.address()}}},
                            {"greeter:8000", {{"to", greeter.address()}, {"coalesce", true}}},
                            {"deny:8000", {{"answer", "403"}}},
                            {"old:8000", {{"to", echo.address()}, {"answer", "http10"}}}});
        pacing.proxy_pause = std::chrono::milliseconds(20);
    }
    // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    void start_daemon() { ASSERT_TRUE(net::spawn_daemon(network.environment, pacing)); }
    std::uint16_t relay_port() const { return network.environment.relay_port; }
    // Returns the URL or the error message as one string, so a comparison with the expected URL
    // prints the reason when the call fails.
    std::string bridge(const std::string& host, std::uint16_t port = 8000) {
        auto url = relay.bridge_to(network.environment, host, port);
        return url ? *url : url.error().message;
    }

    testing::FakeNetwork network;
    net::Pacing pacing;
    LoopbackServer echo{LoopbackServer::Mode::Echo};
    LoopbackServer greeter{LoopbackServer::Mode::GreetThenEcho, "hello from the peer"};
    net::Relay relay;
};

TEST_F(RelayThroughFakeDaemon, carries_bytes_both_ways_unchanged) {
    start_daemon();
    EXPECT_EQ(bridge("peer"), "http://127.0.0.1:" + std::to_string(relay_port()));
    EXPECT_TRUE(relay.started());
    // That is 3145745 bytes. The extra 17 leave a partial last block for buffer sizes that are
    // powers of two from 32 up.
    auto payload = random_bytes(3 * 1024 * 1024 + 17);
    // Comparing inside EXPECT_TRUE keeps megabytes of random bytes out of the failure output.
    EXPECT_TRUE(echo_through(relay_port(), payload) == payload);
    // An HTTP exchange is carried as it is, header and all.
    std::string request = "GET /api/emails HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_EQ(echo_through(relay_port(), request), request);
}

TEST_F(RelayThroughFakeDaemon, refusing_proxies_close_the_client_without_a_byte) {
    start_daemon();
    // The hosts cover an outright refusal, an HTTP/1.0 answer, and a host without a route. The
    // proxy's own answer must not reach the client, who could take it for the peer's.
    for (const char* host : {"deny", "old", "unknown"}) {
        SCOPED_TRACE(host);
        bridge(host);
        int fd = connect_loopback(relay_port());
        ASSERT_GE(fd, 0);
        EXPECT_EQ(receive_until_closed(fd), "");
        ::close(fd);
    }
}

TEST_F(RelayThroughFakeDaemon, peer_bytes_sent_with_the_proxy_header_reach_the_client) {
    start_daemon();
    bridge("greeter");
    int fd = connect_loopback(relay_port());
    // The greeting is 19 characters long, so the read returns with the connection still open. The
    // client has sent nothing yet; the relay must pass on whatever it read beyond the end of the
    // proxy's header, or these bytes are lost.
    EXPECT_EQ(receive_exactly(fd, 19), "hello from the peer");
    send_text(fd, "and back");
    EXPECT_EQ(receive_exactly(fd, 8), "and back");
    ::close(fd);
}

TEST_F(RelayThroughFakeDaemon, while_the_daemon_is_down_connections_are_accepted_and_closed) {
    // The URL comes back without a running daemon, because the call needs only the relay's own
    // listener. The three attempts below show that the listener outlives failed connections.
    EXPECT_EQ(bridge("peer"), "http://127.0.0.1:" + std::to_string(relay_port()));
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = connect_loopback(relay_port());
        ASSERT_GE(fd, 0);
        EXPECT_EQ(receive_until_closed(fd), "");
        ::close(fd);
    }
    // There is no second bridge call after the start: the proxy is contacted for each client, so
    // the next connection gets through.
    start_daemon();
    EXPECT_EQ(echo_through(relay_port(), "now it answers"), "now it answers");
}

TEST_F(RelayThroughFakeDaemon, a_new_target_takes_new_connections_while_open_ones_keep_theirs) {
    // Each peer repeats its own letter, so a received byte tells which target a connection belongs
    // to, even long after it was opened.
    LoopbackServer first{LoopbackServer::Mode::Stream, "A"}, second{LoopbackServer::Mode::Stream, "B"};
    network.set_routes(
        {{"first:8000", {{"to", first.address()}}}, {"second:8000", {{"to", second.address()}}}});
    start_daemon();
    auto first_url = bridge("first");
    int streaming = connect_loopback(relay_port());
    EXPECT_EQ(receive_exactly(streaming, 3), "AAA");
    // The same URL means the listener stays and only the target of later connections changes.
    EXPECT_EQ(bridge("second"), first_url);
    int fresh = connect_loopback(relay_port());
    EXPECT_EQ(receive_exactly(fresh, 3), "BBB");
    // The older tunnel still delivers A and no B, so it was neither cut nor moved to the new
    // target.
    EXPECT_EQ(receive_exactly(streaming, 5), "AAAAA");
    ::close(fresh);
    ::close(streaming);
}

TEST_F(RelayThroughFakeDaemon, a_taken_port_is_tried_again_on_the_next_call) {
    start_daemon();
    // This socket occupies the relay port before the relay can. Close-on-exec keeps a program
    // started meanwhile from holding the port after the close below.
    int squatter = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(relay_port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(squatter, 4), 0);
    // The URL is returned even though the port could not be bound, so started() is what tells the
    // two outcomes apart.
    EXPECT_EQ(bridge("peer"), "http://127.0.0.1:" + std::to_string(relay_port()));
    EXPECT_FALSE(relay.started());
    ::close(squatter);
    // The same call with the same target is enough to try the port again.
    EXPECT_EQ(bridge("peer"), "http://127.0.0.1:" + std::to_string(relay_port()));
    EXPECT_TRUE(relay.started());
    EXPECT_EQ(echo_through(relay_port(), "bound at last"), "bound at last");
}

TEST_F(RelayThroughFakeDaemon, programs_started_meanwhile_inherit_none_of_its_sockets) {
    LoopbackServer stream{LoopbackServer::Mode::Stream, "S"};
    network.set_routes({{"stream:8000", {{"to", stream.address()}}}});
    start_daemon();
    bridge("stream");
    int fd = connect_loopback(relay_port());
    EXPECT_EQ(receive_exactly(fd, 1), "S"); // the relay holds its listener, client and proxy sockets now
    // ls lists its own descriptors, and Linux shows a socket there as a link to "socket:[number]".
    // The text may therefore appear only if a socket was inherited. The client connection stays
    // open until afterwards, so that the relay still has sockets to leak.
    auto listing = run_process({.program = "/bin/ls", .arguments = {"-l", "/proc/self/fd/"}});
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing->standard_output.find("socket:"), std::string::npos) << listing->standard_output;
    ::close(fd);
}

TEST_F(RelayThroughFakeDaemon, a_thousand_connections_leave_no_descriptor_or_thread_behind) {
    start_daemon();
    bridge("peer");
    // One exchange before counting puts whatever is opened once and kept into the baseline.
    EXPECT_EQ(echo_through(relay_port(), "warm-up"), "warm-up");
    int descriptors_before = testing::open_descriptor_count();
    int threads_before = testing::thread_count();

    // Atomic because the four client threads add to it at the same time.
    std::atomic<int> echoed = 0;
    std::vector<std::thread> clients;
    // Four threads with 250 connections each give the 1000 expected below, with up to four clients
    // open at once.
    for (int client = 0; client < 4; ++client)
        clients.emplace_back([&, client] {
            for (int i = 0; i < 250; ++i) {
                // Every connection sends a text of its own, such as "request 2/17", so bytes
                // crossing from one tunnel to another would spoil the comparison.
                std::string message = "request " + std::to_string(client) + "/" + std::to_string(i);
                if (echo_through(relay_port(), message) == message)
                    ++echoed;
            }
        });
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(echoed, 1000);
    // At most, not equal: the warm-up tunnel may still have been closing when the baseline was
    // taken, so the count can end up lower.
    EXPECT_TRUE(eventually([&] { return testing::thread_count() <= threads_before; }))
        << testing::thread_count() << " threads, " << threads_before << " before";
    EXPECT_TRUE(eventually([&] { return testing::open_descriptor_count() <= descriptors_before; }))
        << testing::open_descriptor_count() << " descriptors, " << descriptors_before << " before";
}

TEST_F(RelayThroughFakeDaemon, hosts_that_would_change_the_connect_request_are_refused) {
    start_daemon();
    bridge("peer");
    // Written unchanged into the CONNECT request, "peer\r\nX-Injected: 1" would add a header line
    // and "peer HTTP/1.0" would alter the request line. The rest are other control characters,
    // hosts carrying a port, and brackets that are unpaired, empty, nested or not around an IPv6
    // address. The strings with a zero byte need their explicit lengths, 10 and 6, since "peer\0x"
    // would otherwise end as the usable "peer".
    const std::string hostile[] = {
        "peer\r\nX-Injected: 1",
        "peer\nHost: elsewhere",
        "peer HTTP/1.0",
        "peer\t",
        "peer:9000",
        "fd7a::1",
        "[fd7a::1]:9000",
        "[fd7a::1",
        "[peer]",
        "[]",
        "[fd7a::1 ]",
        "peer]",
        "[[::1]]",
        std::string("[fd7a::1\0]", 10),
        std::string("peer\0x", 6),
        "peer\x7f",
        "\x01",
    };
    for (const auto& host : hostile) {
        auto refused = relay.bridge_to(network.environment, host, 8000);
        ASSERT_FALSE(refused.ok()) << host;
        EXPECT_EQ(refused.error().message, net::Relay::bad_host_message);
    }
    // The target stayed as it was.
    EXPECT_EQ(echo_through(relay_port(), "still the peer"), "still the peer");
    // Names, IPv4 addresses and bracketed IPv6 addresses pass. A bare IPv6 address is refused
    // above, as its colons could not be told from the one before the port.
    EXPECT_TRUE(net::usable_relay_host("mac-mini.tail1234.ts.net"));
    EXPECT_TRUE(net::usable_relay_host("100.64.0.7"));
    EXPECT_TRUE(net::usable_relay_host("[fd7a:115c:a1e0::7]"));
    EXPECT_TRUE(net::usable_relay_host("[::1]"));
}

TEST_F(RelayThroughFakeDaemon, an_ipv6_peer_in_brackets_is_reached) {
    // The route key carries the brackets because the host goes into the request as given, followed
    // by ":8000".
    network.set_routes({{"[fd7a:115c:a1e0::7]:8000", {{"to", echo.address()}}}});
    start_daemon();
    EXPECT_EQ(bridge("[fd7a:115c:a1e0::7]"), "http://127.0.0.1:" + std::to_string(relay_port()));
    EXPECT_EQ(echo_through(relay_port(), "over IPv6"), "over IPv6");
}

// A proxy that takes connections (the kernel accepts them into its queue) and never answers.
class SilentProxy {
  public:
    // The port is left at zero, so the kernel picks a free one when binding. Nothing ever calls
    // accept, so the queue of 512 has to hold all connections at once, up to 300 and a few more in
    // the tests below.
    SilentProxy() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 512);
        // getsockname takes the buffer size from this variable and fills in the port the kernel
        // chose.
        socklen_t size = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    ~SilentProxy() { ::close(m_fd); }
    std::uint16_t port() const { return m_port; }

  private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

TEST_F(RelayThroughFakeDaemon,
       a_proxy_that_never_answers_holds_no_thread_once_the_client_is_gone_or_time_is_up) {
    SilentProxy proxy;
    // Set before the bridge call, which hands the environment to the relay. The fake daemon is not
    // started here, so this proxy is the only one involved.
    network.environment.daemon_proxy_port = proxy.port();
    bridge("peer");
    // Counted after the bridge call, so the relay's listener belongs to the baseline.
    int descriptors_before = testing::open_descriptor_count();
    int threads_before = testing::thread_count();

    // Clients that give up: their connections end with them.
    for (int i = 0; i < 50; ++i) {
        // Each client leaves while the relay is still waiting for the proxy's answer, so the relay
        // must watch the client during that wait too.
        int fd = connect_loopback(relay_port());
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    EXPECT_TRUE(eventually([&] { return testing::thread_count() <= threads_before; }))
        << testing::thread_count() << " threads, " << threads_before << " before";
    EXPECT_TRUE(eventually([&] { return testing::open_descriptor_count() <= descriptors_before; }))
        << testing::open_descriptor_count() << " descriptors, " << descriptors_before << " before";

    // A client that waits: the relay closes its connection once the proxy's time is up.
    relay.set_connect_limit(std::chrono::milliseconds(300));
    bridge("peer");
    int fd = connect_loopback(relay_port());
    ASSERT_GE(fd, 0);
    // This client neither sends nor leaves, so the 300 ms limit has to end the connection, well
    // within the client's own 10 s receive limit.
    EXPECT_EQ(receive_until_closed(fd), "");
    ::close(fd);
    EXPECT_TRUE(eventually([&] { return testing::thread_count() <= threads_before; }));
}

// A peer that answers nothing after the proxy has said 200 and never closes: its end of each
// tunnel is a connection waiting in its queue.
TEST_F(RelayThroughFakeDaemon, tunnels_to_a_silent_peer_end_when_their_clients_leave_or_stay_quiet) {
    // The same class plays the peer here: the fake daemon can connect to it and answer 200, but
    // nothing ever comes back through the tunnel.
    SilentProxy silent_peer;
    network.set_routes({{"peer:8000", {{"to", echo.address()}}},
                        {"silent:8000", {{"to", "127.0.0.1:" + std::to_string(silent_peer.port())}}}});
    start_daemon();
    // The idle limit ends a tunnel on which no bytes pass; the shorter one applies once the client
    // has finished. They are set before the first client connects.
    relay.set_tunnel_limits(
        {.idle = std::chrono::milliseconds(600), .after_client = std::chrono::milliseconds(300)});
    // The warm-up needs a peer that echoes, so the relay points to the echo server first and is
    // switched to the silent one before counting.
    bridge("peer");
    EXPECT_EQ(echo_through(relay_port(), "warm-up"), "warm-up");
    bridge("silent");
    int descriptors_before = testing::open_descriptor_count();
    int threads_before = testing::thread_count();

    // 300 clients ask and leave without waiting for an answer.
    for (int i = 0; i < 300; ++i) {
        int fd = connect_loopback(relay_port());
        ASSERT_GE(fd, 0);
        // The request is already on its way when the client closes, so the relay deals with
        // pending bytes as well as a client that has gone.
        send_text(fd, "GET /api/jobs HTTP/1.1\r\nHost: silent\r\n\r\n");
        ::close(fd);
    }
    EXPECT_TRUE(
        eventually([&] { return testing::thread_count() <= threads_before; }, std::chrono::seconds(30)))
        << testing::thread_count() << " threads, " << threads_before << " before";
    EXPECT_TRUE(eventually([&] { return testing::open_descriptor_count() <= descriptors_before; },
                           std::chrono::seconds(30)))
        << testing::open_descriptor_count() << " descriptors, " << descriptors_before << " before";

    // A client that stays but hears nothing: the quiet tunnel is closed on it.
    int fd = connect_loopback(relay_port());
    ASSERT_GE(fd, 0);
    // With the client still connected and the peer silent, only the 600 ms idle limit can end this
    // tunnel.
    send_text(fd, "GET /api/jobs HTTP/1.1\r\nHost: silent\r\n\r\n");
    EXPECT_EQ(receive_until_closed(fd), "");
    ::close(fd);
    EXPECT_TRUE(eventually([&] { return testing::thread_count() <= threads_before; }));

    // Bytes that keep coming keep a tunnel open past the limit.
    LoopbackServer stream{LoopbackServer::Mode::Stream, "S"};
    // The routes change while the daemon is running, so it has to use the new ones for the next
    // connection.
    network.set_routes({{"stream:8000", {{"to", stream.address()}}}});
    bridge("stream");
    fd = connect_loopback(relay_port());
    ASSERT_GE(fd, 0);
    // One byte every 10 ms makes 200 bytes last about 2 s, over three times the 600 ms idle limit,
    // while the pauses between bytes stay far below it.
    EXPECT_EQ(receive_exactly(fd, 200), std::string(200, 'S')); // 10 ms apart: 2 s, past both limits
    ::close(fd);
}

// A CONNECT proxy from Debian, started on a free loopback port with a configuration of its own.
class RealProxy {
  public:
    // Gives no value when the program is missing or never starts listening; the test turns that
    // into a failure with a message.
    static std::optional<RealProxy> squid(const fs::path& folder) {
        if (!fs::exists(SQUID_PROGRAM))
            return std::nullopt;
        auto port = testing::free_port();
        fs::permissions(folder, fs::perms::all); // squid drops to "nobody" for its log
        // The proxy listens on loopback only, keeps no cache or pid file, and writes its log into
        // the temporary folder.
        testing::write_file(folder / "squid.conf",
                            "http_port 127.0.0.1:" + std::to_string(port) +
                                "\nhttp_access allow all\ncache deny all\naccess_log none\ncache_log " +
                                (folder / "cache.log").string() +
                                "\npid_filename none\npinger_enable off\nshutdown_lifetime 0 seconds\n"
                                "cache_effective_user nobody\ncoredump_dir " +
                                folder.string() + "\n");
        // -N keeps squid in the foreground as the spawned process itself, so killing that process
        // ends the proxy.
        return start(SQUID_PROGRAM, {"-N", "-f", (folder / "squid.conf").string()}, port);
    }
    static std::optional<RealProxy> tinyproxy(const fs::path& folder) {
        if (!fs::exists(TINYPROXY_PROGRAM))
            return std::nullopt;
        auto port = testing::free_port();
        testing::write_file(folder / "tinyproxy.conf",
                            "Port " + std::to_string(port) +
                                "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\n");
        // -d does the same for tinyproxy: it stays in the foreground, where the destructor's kill
        // reaches it.
        return start(TINYPROXY_PROGRAM, {"-d", "-c", (folder / "tinyproxy.conf").string()}, port);
    }
    // Declaring a destructor suppresses the implicit move, which returning the object in an
    // optional needs. The destructor also runs on the moved-from object, so kill must have nothing
    // left to do there.
    RealProxy(RealProxy&&) = default;
    ~RealProxy() { m_process.kill(); }
    std::uint16_t port() const { return m_port; }

  private:
    RealProxy(ChildProcess process, std::uint16_t port) : m_process(std::move(process)), m_port(port) {}
    static std::optional<RealProxy> start(const char* program, std::vector<std::string> arguments,
                                          std::uint16_t port) {
        auto process = ChildProcess::spawn({.program = program, .arguments = std::move(arguments)});
        if (!process)
            return std::nullopt;
        // Built before the wait, so that its destructor kills the process if the port never opens.
        RealProxy proxy(std::move(process).value(), port);
        // A started process may not be listening yet, so the port is probed with short connections
        // for up to 20 s.
        bool listening = eventually(
            [port] {
                int fd = connect_loopback(port);
                if (fd >= 0)
                    ::close(fd);
                return fd >= 0;
            },
            std::chrono::seconds(20));
        if (!listening)
            return std::nullopt;
        return proxy;
    }
    ChildProcess m_process;
    std::uint16_t m_port;
};

// There is no fake daemon or route table here: the proxy connects to the address in the CONNECT
// request. Each test starts its own proxy and puts its port into the environment before calling
// bridge_to.
class RelayThroughRealProxy : public ::testing::Test {
  protected:
    testing::TemporaryFolder folder;
    Environment environment{.daemon_proxy_port = 0, .relay_port = testing::free_port()};
    LoopbackServer echo{LoopbackServer::Mode::Echo};
    net::Relay relay;
};

TEST_F(RelayThroughRealProxy, squid_answers_http_1_1_200_and_the_relay_carries_the_bytes) {
    // A local of the test, so the proxy is killed before the fixture's relay, echo server and
    // folder are destroyed.
    auto squid = RealProxy::squid(folder.path());
    ASSERT_TRUE(squid.has_value()) << "squid is not installed or did not start";
    environment.daemon_proxy_port = squid->port();
    // The target is the echo server's real port instead of 8000, since a real proxy has no routes
    // to translate it.
    ASSERT_TRUE(relay.bridge_to(environment, "127.0.0.1", echo.port()).ok());
    auto payload = random_bytes(512 * 1024);
    EXPECT_TRUE(exchange_through(environment.relay_port, payload) == payload);
}

TEST_F(RelayThroughRealProxy, tinyproxy_answers_http_1_0_and_the_client_gets_nothing) {
    auto tinyproxy = RealProxy::tinyproxy(folder.path());
    ASSERT_TRUE(tinyproxy.has_value()) << "tinyproxy is not installed or did not start";
    environment.daemon_proxy_port = tinyproxy->port();
    ASSERT_TRUE(relay.bridge_to(environment, "127.0.0.1", echo.port()).ok());
    int fd = connect_loopback(environment.relay_port);
    ASSERT_GE(fd, 0);
    // The echo server would return these bytes if the tunnel were joined, so an empty answer shows
    // that the relay refused the HTTP/1.0 reply.
    send_text(fd, "hello?");
    EXPECT_EQ(receive_until_closed(fd), "");
    ::close(fd);
}

} // namespace
} // namespace mirovela
