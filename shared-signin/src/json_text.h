// Strict reading of one JSON text from outside data.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace ostel::signin {

// The JSON reader skips a leading byte-order mark; JSON texts from outside must not have one.
bool starts_with_byte_order_mark(std::string_view text);

// One JSON value with optional JSON white space around it and nothing else; none otherwise.
std::optional<nlohmann::json> parse_json_text(std::string_view text);

}  // namespace ostel::signin
