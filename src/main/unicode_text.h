// Small Unicode helpers over UTF-8 text held in std::string / std::string_view.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostel::shell {

// One step of strict UTF-8 decoding. Overlong forms, surrogates, values past U+10FFFF,
// stray continuation bytes and truncated sequences are invalid; an invalid step covers
// exactly one byte (so the caller can report or replace that byte and go on) and carries
// U+FFFD as its code point.
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t size = 0;
  bool valid = false;
};

// Decodes the character that starts at `offset`; `offset` must be less than text.size().
Utf8Char decode_utf8_char(std::string_view text, std::size_t offset);

bool is_valid_utf8(std::string_view text);

// Removes the characters with the Unicode property White_Space from both ends. Invalid bytes
// are not white space, so they stop the trimming.
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower-casing with the root locale (one character may become several, as
// U+0130 becomes "i" and U+0307). Expects valid UTF-8; invalid bytes come out as U+FFFD.
std::string to_lower_case(std::string_view text);

}  // namespace ostel::shell
