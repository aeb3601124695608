#include "src/main/unicode_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace ostel::shell {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

unsigned byte_at(std::string_view text, std::size_t offset) {
  return static_cast<unsigned char>(text[offset]);
}

bool is_continuation(unsigned byte) { return (byte & 0xC0U) == 0x80U; }

}  // namespace

Utf8Char decode_utf8_char(std::string_view text, std::size_t offset) {
  const Utf8Char invalid{kReplacementCharacter, 1, false};
  const unsigned lead = byte_at(text, offset);
  if (lead < 0x80U) {
    return {lead, 1, true};
  }
  std::size_t size = 0;
  char32_t code_point = 0;
  // The bounds of the second byte rule out overlong forms, surrogates and values past
  // U+10FFFF (Unicode's table of well-formed byte sequences).
  unsigned second_min = 0x80U;
  unsigned second_max = 0xBFU;
  if (lead >= 0xC2U && lead <= 0xDFU) {
    size = 2;
    code_point = lead & 0x1FU;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    size = 3;
    code_point = lead & 0x0FU;
    if (lead == 0xE0U) {
      second_min = 0xA0U;
    } else if (lead == 0xEDU) {
      second_max = 0x9FU;
    }
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    size = 4;
    code_point = lead & 0x07U;
    if (lead == 0xF0U) {
      second_min = 0x90U;
    } else if (lead == 0xF4U) {
      second_max = 0x8FU;
    }
  } else {
    return invalid;
  }
  if (text.size() - offset < size) {
    return invalid;
  }
  const unsigned second = byte_at(text, offset + 1);
  if (second < second_min || second > second_max) {
    return invalid;
  }
  code_point = (code_point << 6U) | (second & 0x3FU);
  for (std::size_t i = 2; i < size; ++i) {
    const unsigned next = byte_at(text, offset + i);
    if (!is_continuation(next)) {
      return invalid;
    }
    code_point = (code_point << 6U) | (next & 0x3FU);
  }
  return {code_point, size, true};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const Utf8Char c = decode_utf8_char(text, offset);
    if (!c.valid) {
      return false;
    }
    offset += c.size;
  }
  return true;
}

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

std::string to_lower_case(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    // ICU strings are indexed by int32_t; no caller comes near this.
    std::fputs("to_lower_case: text longer than ICU can hold\n", stderr);
    std::abort();
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace ostel::shell
