// The shell's Unicode text rules over UTF-8 held in std::string / std::string_view.
#pragma once

#include <string>
#include <string_view>

namespace ostel::shell {

// Full Unicode lower-casing with the root locale (one character may become several, as
// U+0130 becomes "i" and U+0307). Expects valid UTF-8; invalid bytes come out as U+FFFD.
std::string to_lower_case(std::string_view text);

}  // namespace ostel::shell
