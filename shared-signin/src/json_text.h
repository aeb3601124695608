// Strict reading of one JSON text from outside data.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace ostel::signin {

// True when the JSON reader would not read the text over its exact length: it skips a
// leading byte-order mark and ends the input at a NUL byte. A JSON text holds neither (a
// NUL is a control character even inside a string), so such a text is unreadable.
bool json_reader_would_misread(std::string_view text);

// One JSON value with optional JSON white space around it and nothing else; none otherwise.
std::optional<nlohmann::json> parse_json_text(std::string_view text);

}  // namespace ostel::signin
