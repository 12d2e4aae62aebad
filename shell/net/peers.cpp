/*
 * Turns the daemon's status report into a list of names and addresses, and reads back the server
 * address saved at enrollment. peers runs the command-line program against the control socket and
 * hands its output to parse_peers; peer_address then searches such a list. saved_server is
 * independent of the daemon and reads the settings file afresh on each call. Failures come back as
 * an empty list or no value, not as errors.
 */
#include "net/peers.h"

#include "net/accept.h"
#include "net/net.h"
#include "net/text.h"
#include "support/json.h"
#include "support/process.h"

#include <fstream>
#include <sstream>

namespace mirovela::net {

std::vector<Peer> parse_peers(std::string_view status_output) {
    // Peers are listed in the order of their keys: a sorting object type keeps them so.
    nlohmann::json status = nlohmann::json::parse(status_output.begin(), status_output.end(), nullptr,
                                                  /*allow_exceptions=*/false);
    if (status.is_discarded() || !status.is_object())
        return {};
    auto peer_map = status.find("Peer");
    if (peer_map == status.end() || !peer_map->is_object())
        return {};
    std::vector<Peer> found;
    // Members come sorted by key, byte by byte.
    for (const auto& [key, peer] : peer_map->items()) {
        if (!peer.is_object())
            continue;
        std::string name;
        auto dns_name = peer.find("DNSName");
        auto host_name = peer.find("HostName");
        // The DNS name is preferred, and its closing dot is dropped. A peer with neither name
        // stays in the list under an empty one.
        if (dns_name != peer.end() && dns_name->is_string() &&
            !dns_name->get_ref<const std::string&>().empty()) {
            name = dns_name->get<std::string>();
            while (name.ends_with('.'))
                name.pop_back();
        } else if (host_name != peer.end() && host_name->is_string()) {
            name = host_name->get<std::string>();
        }
        auto addresses = peer.find("TailscaleIPs");
        // A peer without a usable first address is left out, since nothing could connect to it;
        // further addresses are not considered.
        if (addresses == peer.end() || !addresses->is_array() || addresses->empty())
            continue;
        const auto& first = addresses->front();
        if (!first.is_string() || first.get_ref<const std::string&>().empty())
            continue;
        found.push_back({std::move(name), first.get<std::string>()});
    }
    return found;
}

std::vector<Peer> peers(const Environment& environment) {
    auto program = binary(environment, "tailscale");
    auto control = socket(environment);
    if (!program || !control)
        return {};
    auto output = run_process(
        {.program = *program, .arguments = {"--socket=" + control->string(), "status", "--json"}});
    // The exit status is not examined here: output that is not a JSON object ends as an empty list
    // in parse_peers.
    if (!output)
        return {};
    // The JSON parser refuses invalid UTF-8, so without this step one bad byte in a device name
    // would lose the whole list.
    return parse_peers(text::lossy_utf8(output->standard_output));
}

namespace {

std::string first_label_lower_case(std::string_view name) {
    // Without a dot, find gives npos and substr keeps the whole name.
    return text::lower_case(name.substr(0, name.find('.')));
}

} // namespace

std::optional<std::string> peer_address(const std::vector<Peer>& peers, std::string_view host) {
    auto wanted = first_label_lower_case(host);
    // "Desk.local" matches a peer named "desk.example", as both shorten to "desk". If several
    // peers share a first label, the earliest in the list wins.
    for (const auto& peer : peers)
        if (first_label_lower_case(peer.name) == wanted)
            return peer.address;
    return std::nullopt;
}

std::optional<std::string> saved_server(const Environment& environment) {
    auto path = join::settings_file(environment);
    if (!path)
        return std::nullopt;
    std::ifstream file(*path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    // Exceptions are off, so a damaged or empty file is treated like a missing one.
    Json settings = Json::parse(contents.str(), nullptr, /*allow_exceptions=*/false);
    if (settings.is_discarded() || !settings.is_object())
        return std::nullopt;
    // A member that is missing or not a string reads as empty, which lets the search fall through
    // to the next choice.
    auto text_member = [&](const char* key) -> std::string {
        auto member = settings.find(key);
        return member != settings.end() && member->is_string() ? member->get<std::string>() : std::string();
    };
    // The full URL goes first because it carries its own scheme and port; the host alone gets
    // plain http and port 8000.
    if (auto url = text_member("server_url"); !url.empty())
        return url;
    if (auto host = text_member("server_host"); !host.empty())
        return "http://" + host + ":8000";
    return std::nullopt;
}

} // namespace mirovela::net
