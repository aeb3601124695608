/*
 * Turns code points or UTF-8 bytes into "%XX" text by the flag table of an encode set, and turns
 * such text back into bytes. Both encoders write through one helper, so a non-ASCII character
 * becomes one escape per UTF-8 byte.
 */
#include "url/percent_encode.h"

#include "base/utf8.h"

namespace url::detail {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The range test comes first because the table has 256 entries and a code point can be far larger.
bool in_encode_set(char32_t c, EncodeSet set) { return c > 0x7E || encoded_bytes(set)[c]; }

void append_percent_byte(std::string& out, unsigned char byte) {
  const char encoded[3] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
  out.append(encoded, 3);
}

void percent_encode_append(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  std::string bytes;
  ostel::base::utf8_append(bytes, c);
  for (char b : bytes) append_percent_byte(out, static_cast<unsigned char>(b));
}

void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set) {
  const ByteTable& encoded = encoded_bytes(set);
  // `run` is the first byte not yet copied. For "ab c" with the path set, "ab" and "%20" are
  // written at the space, and `run` becomes 3.
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (!encoded[b]) continue;
    out.append(bytes.data() + run, i - run);
    append_percent_byte(out, b);
    run = i + 1;
  }
  out.append(bytes.data() + run, bytes.size() - run);
}

std::string percent_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A "%" without two hex digits after it is kept as it is, so "%4" stays "%4".
    if (bytes[i] == '%' && i + 2 < bytes.size()) {
      const int h = hex_value(bytes[i + 1]);
      const int l = hex_value(bytes[i + 2]);
      if (h >= 0 && l >= 0) {
        out.push_back(static_cast<char>(h * 16 + l));
        i += 2;
        continue;
      }
    }
    out.push_back(bytes[i]);
  }
  return out;
}

}  // namespace url::detail
