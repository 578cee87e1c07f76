#pragma once
// One JSON value type for the whole engine: objects keep the order in which keys were built or
// read, which every reply and stored document relies on.
#include <nlohmann/json.hpp>

namespace tessaloom {
using Json = nlohmann::ordered_json;
}
