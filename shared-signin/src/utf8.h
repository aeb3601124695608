// Small text helpers shared by the readers of outside data.
#pragma once

#include <string_view>

namespace ostel::signin {

// True when the bytes are well-formed UTF-8 (NUL included, as any other code point).
bool is_valid_utf8(std::string_view bytes);

// The text without Unicode White_Space at either end; the text must be valid UTF-8.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace ostel::signin
