// Trimming Unicode white space from UTF-8 text.
#pragma once

#include <string_view>

namespace ostel::base {

// Removes the characters with the Unicode property White_Space from both ends. Invalid bytes
// are not white space, so they stop the trimming.
std::string_view trim_white_space(std::string_view text);

}  // namespace ostel::base
