#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace ostel::base {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes one sequence at bytes[i]. `length` is 0 when it is invalid, and `invalid_length`
// is then the length of the maximal invalid subpart.
struct Step {
  char32_t code_point;
  std::size_t length;
  std::size_t invalid_length;
};

Step decode_one(std::string_view bytes, std::size_t i) {
  const auto b0 = static_cast<std::uint8_t>(bytes[i]);
  if (b0 < 0x80) return {b0, 1, 0};
  std::size_t need = 0;
  char32_t cp = 0;
  // The bounds of the second byte rule out overlong forms, surrogates and values past
  // U+10FFFF (Unicode's table of well-formed byte sequences).
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0Fu;
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07u;
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;
  } else {
    return {0, 0, 1};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= bytes.size()) return {0, 0, k};
    const auto b = static_cast<std::uint8_t>(bytes[i + k]);
    if (b < lower || b > upper) return {0, 0, k};
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return {cp, need + 1, 0};
}

}  // namespace

Utf8Char decode_utf8_char(std::string_view text, std::size_t offset) {
  const Step s = decode_one(text, offset);
  if (s.length == 0) return {kReplacementCharacter, 1, false};
  return {s.code_point, s.length, true};
}

Utf8Char decode_utf8_subpart(std::string_view text, std::size_t offset) {
  const Step s = decode_one(text, offset);
  if (s.length == 0) return {kReplacementCharacter, s.invalid_length, false};
  return {s.code_point, s.length, true};
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const Step s = decode_one(text, i);
    if (s.length == 0) return false;
    i += s.length;
  }
  return true;
}

std::optional<std::u32string> utf8_decode_strict(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Step s = decode_one(bytes, i);
    if (s.length == 0) return std::nullopt;
    out.push_back(s.code_point);
    i += s.length;
  }
  return out;
}

std::u32string utf8_decode_lossy(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Step s = decode_one(bytes, i);
    if (s.length == 0) {
      out.push_back(kReplacementCharacter);
      i += s.invalid_length;
    } else {
      out.push_back(s.code_point);
      i += s.length;
    }
  }
  return out;
}

void utf8_append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf8_encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) utf8_append(out, c);
  return out;
}

std::string utf8_make_valid(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const Utf8Char step = decode_utf8_char(text, offset);
    if (step.valid) {
      valid.append(text.substr(offset, step.size));
    } else {
      valid.append("\xEF\xBF\xBD");
    }
    offset += step.size;
  }
  return valid;
}

}  // namespace ostel::base
