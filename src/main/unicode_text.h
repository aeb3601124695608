// The shell's Unicode text rules over UTF-8 held in std::string / std::string_view.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace ostel::shell {

// The shell's commands step through UTF-8 with the base decoder.
using base::decode_utf8_char;
using base::Utf8Char;

// Full Unicode lower-casing with the root locale (one character may become several, as
// U+0130 becomes "i" and U+0307). Expects valid UTF-8; invalid bytes come out as U+FFFD.
std::string to_lower_case(std::string_view text);

}  // namespace ostel::shell
