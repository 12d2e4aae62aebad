#pragma once

#include <string>
#include <string_view>

namespace mirovela::platform {

// The script injected at document start in the top frame only. It defines the page's bridge
// object `window.__MIROVELA__` with invoke(name, args) and listen(name, callback), carrying
// `secret` in every message so that frames and foreign scripts without it are not answered.
std::string bridge_script(std::string_view secret);

// The script that hands one event to the page's listeners.
std::string event_delivery_script(std::string_view event, std::string_view payload_json);

inline constexpr char message_handler_name[] = "mirovela";

} // namespace mirovela::platform
