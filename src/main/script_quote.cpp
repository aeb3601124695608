#include "src/main/script_quote.h"

#include <array>
#include <charconv>
#include <cstdint>

#include <unicode/uchar.h>

#include "base/utf8.h"

namespace ostel::shell {

namespace {

bool is_printable(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:         // Cc
    case U_FORMAT_CHAR:          // Cf
    case U_SURROGATE:            // Cs
    case U_PRIVATE_USE_CHAR:     // Co
    case U_UNASSIGNED:           // Cn
    case U_LINE_SEPARATOR:       // Zl
    case U_PARAGRAPH_SEPARATOR:  // Zp
    case U_SPACE_SEPARATOR:      // Zs
      return false;
    default:
      return true;
  }
}

// ASCII is answered without ICU (its property tables cost the start-up about 1 MiB of
// resident pages, and the start address is ASCII): only the controls are escaped there.
bool copies_as_is(UChar32 c) {
  if (c < 0x80) return c >= 0x20 && c != 0x7F;
  return !u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) && is_printable(c);
}

void append_code_point_escape(std::string& out, char32_t code_point) {
  std::array<char, 8> hex{};
  const auto result = std::to_chars(hex.data(), hex.data() + hex.size(),
                                    static_cast<std::uint32_t>(code_point), 16);
  out += "\\u{";
  out.append(hex.data(), result.ptr);
  out += '}';
}

bool is_ascii_digit_at(std::string_view text, std::size_t offset) {
  return offset < text.size() && text[offset] >= '0' && text[offset] <= '9';
}

}  // namespace

std::string quote_script_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t offset = 0; offset < text.size();) {
    const base::Utf8Char c = base::decode_utf8_char(text, offset);
    const std::size_t next = offset + c.size;
    if (!c.valid) {
      append_code_point_escape(out, c.code_point);
      offset = next;
      continue;
    }
    switch (c.code_point) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\0':
        // A script reads "\0" followed by a digit as a legacy octal escape ("\01" is U+0001,
        // and a syntax error in strict code), so NUL before a digit takes the long form.
        if (is_ascii_digit_at(text, next)) {
          append_code_point_escape(out, c.code_point);
        } else {
          out += "\\0";
        }
        break;
      default: {
        const auto code_point = static_cast<UChar32>(c.code_point);
        if (copies_as_is(code_point)) {
          out.append(text.substr(offset, c.size));
        } else {
          append_code_point_escape(out, c.code_point);
        }
      }
    }
    offset = next;
  }
  out += '"';
  return out;
}

}  // namespace ostel::shell
