#pragma once

#include <nlohmann/json.hpp>

namespace mirovela {
using Json = nlohmann::json;
}
