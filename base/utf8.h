// UTF-8 decoding, validation and encoding. Strict throughout: overlong forms, surrogates,
// values past U+10FFFF, stray continuation bytes and truncated sequences are invalid.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostel::base {

// One step of decoding. An invalid step carries U+FFFD as its code point.
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t size = 0;
  bool valid = false;
};

// Decodes the character that starts at `offset`; `offset` must be less than text.size().
// An invalid step covers exactly one byte, so the caller can report or replace that byte
// and go on.
Utf8Char decode_utf8_char(std::string_view text, std::size_t offset);

// The same, except that an invalid step covers the maximal invalid subpart: the bytes the
// Encoding Standard's decoder replaces by one U+FFFD.
Utf8Char decode_utf8_subpart(std::string_view text, std::size_t offset);

// True when the bytes are well-formed UTF-8 (NUL included, as any other code point); ASCII
// text is checked eight bytes at a time.
bool is_valid_utf8(std::string_view text);

// The code points of valid UTF-8; nothing when the bytes are not.
std::optional<std::u32string> utf8_decode_strict(std::string_view bytes);

// The Encoding Standard's "UTF-8 decode without BOM": every maximal invalid subpart becomes
// U+FFFD; a leading BOM is kept.
std::u32string utf8_decode_lossy(std::string_view bytes);

// The text with every byte that does not begin a valid character replaced by U+FFFD, as
// GLib's g_utf8_make_valid does: for texts that must reach a reader as valid UTF-8.
std::string utf8_make_valid(std::string_view text);

void utf8_append(std::string& out, char32_t c);
std::string utf8_encode(std::u32string_view text);

}  // namespace ostel::base
