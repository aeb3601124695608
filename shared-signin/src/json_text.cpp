#include "shared-signin/src/json_text.h"

namespace ostel::signin {

bool json_reader_would_misread(std::string_view text) {
  return text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != std::string_view::npos;
}

std::optional<nlohmann::json> parse_json_text(std::string_view text) {
  if (json_reader_would_misread(text)) {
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
