/*
 * Checks and trims UTF-8 by stepping through it one code point at a time with ICU, whose int32_t
 * index is why both public functions first compare the size with INT32_MAX.
 */
#include "shared-signin/src/utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace ostel::signin {

namespace {

// Decodes the code point at i and moves i past it; a negative value on malformed input.
UChar32 next_code_point(std::string_view text, int32_t& i) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  UChar32 c = 0;
  U8_NEXT(bytes, i, length, c);
  return c;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  if (bytes.size() > INT32_MAX) {
    return false;
  }
  int32_t i = 0;
  while (static_cast<size_t>(i) < bytes.size()) {
    if (next_code_point(bytes, i) < 0) {
      return false;
    }
  }
  return true;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  if (text.size() > INT32_MAX) {
    return text;
  }
  int32_t i = 0;
  // begin equal to the size means no text found yet. For " a b " begin stops at 1 and end moves to
  // 2, then 4, giving "a b".
  size_t begin = text.size();
  size_t end = 0;
  while (static_cast<size_t>(i) < text.size()) {
    const auto start = static_cast<size_t>(i);
    const UChar32 c = next_code_point(text, i);
    // Malformed bytes count as text, so they are kept.
    if (c < 0 || !u_isUWhiteSpace(c)) {
      if (begin == text.size()) {
        begin = start;
      }
      end = static_cast<size_t>(i);
    }
  }
  if (begin == text.size()) {
    return text.substr(0, 0);
  }
  return text.substr(begin, end - begin);
}

}  // namespace ostel::signin
