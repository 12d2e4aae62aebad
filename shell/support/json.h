#pragma once

#include <nlohmann/json.hpp>

namespace mirovela {
// Keeps members in the order they were added: answers and files have a fixed member order.
using Json = nlohmann::ordered_json;
} // namespace mirovela
