#include "base/white_space.h"

#include <unicode/uchar.h>

#include "base/utf8.h"

namespace ostel::base {

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = text.size();
  bool found = false;
  for (std::size_t offset = 0; offset < text.size();) {
    const Utf8Char c = decode_utf8_char(text, offset);
    const bool white =
        c.valid && u_hasBinaryProperty(static_cast<UChar32>(c.code_point), UCHAR_WHITE_SPACE);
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
