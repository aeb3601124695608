/*
 * Builds the failure texts out of plain strings, without reading any request itself. A reason can
 * come from one of the reason builders, and invalid_args_text wraps it with the key and command;
 * for a type mismatch, describe_json supplies the found part of invalid_type_text. The functions
 * share no state, and each returns a new string that holds copies of its arguments.
 */
#include "framework/arg_texts.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace ostel::fw {
namespace {

using Json = nlohmann::json;

// A float as the JSON reader writes it in a message: the shortest form that reads back,
// never in exponent form, with ".0" when it has no fraction.
std::string float_text(double value) {
  // The longest fixed forms of a double, near the largest and smallest magnitudes, take well under
  // 400 characters, so 512 hold any value.
  std::array<char, 512> buffer{};
  auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (ec != std::errc()) return "?";
  std::string out(buffer.data(), end);
  // Fixed form writes 2.0 as "2", so the added ".0" keeps it from reading like an integer.
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Through a signed char, UTF-8 bytes from 0x80 up would be negative and fall under the 0x20
    // test below; as unsigned they are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          std::array<char, 12> hex{};
          std::snprintf(hex.data(), hex.size(), "\\u{%x}", static_cast<unsigned>(byte));
          out += hex.data();
        } else {
          out.push_back(c);
        }
    }
  }
  out += "\"";
  return out;
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_type_text(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Read as unsigned, since values above the int64 maximum would turn negative in the signed
    // branch.
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quoted(value.get<std::string>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unknown value";
}

}  // namespace ostel::fw
