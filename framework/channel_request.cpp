/*
 * Turns request text into a ChannelRequest in steps that each end in an Error on bad input, and
 * formats the reply texts. read_channel_request relies on decode_base64 for byte payloads, and the
 * base64 table is built at compile time. No function here keeps state between calls.
 */
#include "framework/channel_request.h"

#include <array>
#include <utility>
#include <vector>

#include "framework/json_text.h"

namespace ostel::fw {
namespace {

constexpr std::array<signed char, 256> base64_table() {
  std::array<signed char, 256> table{};
  // '=' keeps -1 too, so it is refused anywhere but in the trailing padding.
  for (auto& v : table) v = -1;
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return table;
}
constexpr auto kBase64 = base64_table();

}  // namespace

bool json_within_depth(const Json& value, int max_depth) {
  // Iterative, so a value of any depth is judged without recursion.
  std::vector<std::pair<const Json*, int>> stack{{&value, 1}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    // Scalars never count: with max_depth 1, [1] passes while [[1]] fails on its inner array at
    // depth 2.
    if (!node->is_structured()) continue;
    if (depth > max_depth) return false;
    for (const auto& child : *node) stack.emplace_back(&child, depth + 1);
  }
  return true;
}

std::optional<RawBytes> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // The length is a nonzero multiple of 4 here, so the index size - 2 exists.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  RawBytes out(text.size() / 4 * 3 - padding);
  std::size_t written = 0;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const bool pad = last && j >= 4 - padding;
      const int v = pad ? 0 : kBase64[static_cast<unsigned char>(text[i + j])];
      if (v < 0) return std::nullopt;
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    // "TQ==" has padding 2: its group is 0x4D0000 and only the top byte, 0x4D, is written.
    const std::size_t bytes = last ? 3 - padding : 3;
    for (std::size_t j = 0; j < bytes; ++j)
      out[written++] = static_cast<std::uint8_t>(group >> (16 - 8 * j));
  }
  return out;
}

Result<ChannelRequest> read_channel_request(std::string_view text) {
  // One level more than the arguments: the request's own object.
  auto message = read_json_text(text, kMaxArgsDepth + 1);
  if (!message || !message->is_object())
    return Error{"not one JSON object, or arguments nested deeper than " +
                 std::to_string(kMaxArgsDepth)};
  // A mutable reference, so the arguments can be moved out below instead of copied.
  auto& members = message->get_ref<Json::object_t&>();
  auto cmd = members.find("cmd");
  if (cmd == members.end() || !cmd->second.is_string() ||
      cmd->second.get_ref<const std::string&>().empty())
    return Error{"no command name"};
  ChannelRequest request{cmd->second.get<std::string>(), Json::object()};
  // When both members are present, "bytes" wins and "args" is ignored.
  if (auto bytes = members.find("bytes"); bytes != members.end()) {
    auto decoded = bytes->second.is_string()
                       ? decode_base64(bytes->second.get_ref<const std::string&>())
                       : std::nullopt;
    if (!decoded) return Error{"bytes that are not base64"};
    request.payload = std::move(*decoded);
  } else if (auto args = members.find("args"); args != members.end()) {
    request.payload = std::move(args->second);
  }
  return request;
}

// Both views point into key, so its text must outlive the result. Only the first bar splits:
// "plugin:a|b|c" gives "a" and "b|c".
std::optional<PluginKey> split_plugin_key(std::string_view key) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!key.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = key.substr(kPrefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return PluginKey{rest, {}};
  return PluginKey{rest.substr(0, bar), rest.substr(bar + 1)};
}

// value_json is inserted unescaped, so it must already be JSON text. The 6 reserved characters are
// {"v": and the closing brace.
std::string value_envelope(std::string_view value_json) {
  std::string envelope;
  envelope.reserve(value_json.size() + 6);
  envelope.append("{\"v\":").append(value_json).append("}");
  return envelope;
}

std::string fetch_envelope(std::uint64_t id) { return "{\"fetch\":" + std::to_string(id) + "}"; }

}  // namespace ostel::fw
