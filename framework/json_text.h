// A strict reader of one JSON text into nlohmann's value, made for the command channel's
// requests: it reads text runs in words and writes each string once at its final size, so a
// megabyte argument costs one copy, not a byte-by-byte lexer and a doubling buffer.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ostel::fw {

// Exactly one JSON value over the whole of text (white space around it allowed, nothing
// else, not even a NUL), with arrays and objects at most max_depth levels deep; nothing
// otherwise. It accepts and yields what nlohmann::json::parse does on such a text: valid
// UTF-8 only, a repeated key keeps its last value, integers as signed (negative) or unsigned
// when they fit and as floating point when not, a number too large for a double refused, a
// leading UTF-8 byte order mark skipped.
std::optional<nlohmann::json> read_json_text(std::string_view text, int max_depth);

}  // namespace ostel::fw
