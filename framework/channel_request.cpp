#include "framework/channel_request.h"

#include <array>
#include <utility>
#include <vector>

namespace ostel::fw {
namespace {

// Builds the value from nlohmann's SAX events with a depth bound, moving every text into
// place (a large argument is held once, not copied). The parser itself is not recursive,
// but writing a value back out is; returning false from a start event ends the parse.
class BoundedDom {
 public:
  BoundedDom(Json& root, int max_depth) : root_(root), max_depth_(max_depth) {}

  bool null() { return add(nullptr); }
  bool boolean(bool v) { return add(v); }
  bool number_integer(Json::number_integer_t v) { return add(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return add(v); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return add(v); }
  bool string(Json::string_t& v) { return add(std::move(v)); }
  bool binary(Json::binary_t& v) { return add(Json::binary(std::move(v))); }
  bool key(Json::string_t& v) {
    key_ = std::move(v);
    return true;
  }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // The new value's place: the root, the end of the open array, or the open object's member
  // under the last key (a repeated key keeps its last value, as nlohmann's own parse does).
  Json* place(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& members = parent.get_ref<Json::object_t&>();
    return &members.insert_or_assign(std::move(key_), std::move(value)).first->second;
  }
  bool add(Json&& value) {
    place(std::move(value));
    return true;
  }
  bool open(Json&& container) {
    if (static_cast<int>(open_.size()) >= max_depth_) return false;
    // Only the innermost open container grows, so the pointers below it stay valid.
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  int max_depth_;
  std::vector<Json*> open_;
  Json::string_t key_;
};

constexpr std::array<signed char, 256> base64_table() {
  std::array<signed char, 256> table{};
  for (auto& v : table) v = -1;
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return table;
}
constexpr auto kBase64 = base64_table();

}  // namespace

std::optional<Json> parse_json_exact(std::string_view text, int max_depth) {
  // The lexer takes a NUL for the end of its input, so "{...}\0junk" would read as
  // "{...}". A JSON text never holds a raw NUL: inside strings it must be escaped.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  Json value;
  BoundedDom dom(value, max_depth);
  if (!Json::sax_parse(text.begin(), text.end(), &dom, nlohmann::json::input_format_t::json,
                       /*strict=*/true))
    return std::nullopt;
  return value;
}

bool json_within_depth(const Json& value, int max_depth) {
  // Iterative, so a value of any depth is judged without recursion.
  std::vector<std::pair<const Json*, int>> stack{{&value, 1}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node->is_structured()) continue;
    if (depth > max_depth) return false;
    for (const auto& child : *node) stack.emplace_back(&child, depth + 1);
  }
  return true;
}

std::optional<RawBytes> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  RawBytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const bool pad = last && j >= 4 - padding;
      const int v = pad ? 0 : kBase64[static_cast<unsigned char>(text[i + j])];
      if (v < 0) return std::nullopt;
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    const std::size_t bytes = last ? 3 - padding : 3;
    for (std::size_t j = 0; j < bytes; ++j)
      out.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * j)));
  }
  return out;
}

Result<ChannelRequest> read_channel_request(std::string_view text) {
  // One level more than the arguments: the request's own object.
  auto message = parse_json_exact(text, kMaxArgsDepth + 1);
  if (!message || !message->is_object())
    return Error{"not one JSON object, or arguments nested deeper than " +
                 std::to_string(kMaxArgsDepth)};
  auto& members = message->get_ref<Json::object_t&>();
  auto cmd = members.find("cmd");
  if (cmd == members.end() || !cmd->second.is_string() ||
      cmd->second.get_ref<const std::string&>().empty())
    return Error{"no command name"};
  ChannelRequest request{cmd->second.get<std::string>(), Json::object()};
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

std::optional<PluginKey> split_plugin_key(std::string_view key) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!key.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = key.substr(kPrefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return PluginKey{rest, {}};
  return PluginKey{rest.substr(0, bar), rest.substr(bar + 1)};
}

std::string value_envelope(std::string_view value_json) {
  std::string envelope;
  envelope.reserve(value_json.size() + 6);
  envelope.append("{\"v\":").append(value_json).append("}");
  return envelope;
}

std::string fetch_envelope(std::uint64_t id) { return "{\"fetch\":" + std::to_string(id) + "}"; }

}  // namespace ostel::fw
