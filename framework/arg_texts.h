// The texts of argument failures, shared by the application's commands and the plugins:
// "invalid args `{key}` for command `{command}`: {reason}" and its reasons.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ostel::fw {

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string invalid_type_text(std::string_view found, std::string_view expected);
std::string bytes_payload_text(std::string_view command, std::string_view key);

// How a type-mismatch reason names a JSON value: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json(const nlohmann::json& value);

}  // namespace ostel::fw
