#include "shared-signin/src/json_text.h"

namespace ostel::signin {

bool starts_with_byte_order_mark(std::string_view text) {
  return text.substr(0, 3) == "\xEF\xBB\xBF";
}

std::optional<nlohmann::json> parse_json_text(std::string_view text) {
  if (starts_with_byte_order_mark(text)) {
    return std::nullopt;
  }
  // No exceptions: a malformed text yields a discarded value.
  nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false, false);
  if (value.is_discarded()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace ostel::signin
