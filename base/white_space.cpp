#include "base/white_space.h"

#include <unicode/uchar.h>

#include "base/utf8.h"

namespace ostel::base {
namespace {

// ASCII is answered without ICU: its property tables cost the start-up about 1 MiB of
// resident pages, and the texts read at start (locale variables, the switch) are ASCII.
bool is_white_space(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = text.size();
  bool found = false;
  for (std::size_t offset = 0; offset < text.size();) {
    const Utf8Char c = decode_utf8_char(text, offset);
    const bool white = c.valid && is_white_space(c.code_point);
    if (!white) {
      if (!found) {
        begin = offset;
        found = true;
      }
      end = offset + c.size;
    }
    offset += c.size;
  }
  return text.substr(begin, end - begin);
}

}  // namespace ostel::base
