#include "url/percent_encode.h"

#include <array>
#include <cstdint>

#include "url/utf8.h"

namespace url::detail {
namespace {

// One 128-bit mask of ASCII code points per set, built at compile time from the Standard's lists.
struct Mask {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  constexpr void add(char32_t c) {
    if (c < 64) {
      lo |= std::uint64_t{1} << c;
    } else {
      hi |= std::uint64_t{1} << (c - 64);
    }
  }
  constexpr void add(std::string_view chars) {
    for (char ch : chars) add(static_cast<char32_t>(ch));
  }
  constexpr bool has(char32_t c) const {
    return c < 64 ? ((lo >> c) & 1u) != 0 : ((hi >> (c - 64)) & 1u) != 0;
  }
};

constexpr std::array<Mask, 7> make_masks() {
  Mask c0;
  for (char32_t c = 0; c < 0x20; ++c) c0.add(c);
  c0.add(U'\x7F');
  Mask fragment = c0;
  fragment.add(" \"<>`");
  Mask query = c0;
  query.add(" \"#<>");
  Mask special_query = query;
  special_query.add("'");
  Mask path = query;
  path.add("?^`{}");
  Mask userinfo = path;
  userinfo.add("/:;=@[\\]|");
  Mask component = userinfo;
  component.add("$%&+,");
  return {c0, fragment, query, special_query, path, userinfo, component};
}

constexpr std::array<Mask, 7> kMasks = make_masks();

constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(char32_t c, EncodeSet set) {
  return c > 0x7E || kMasks[static_cast<std::size_t>(set)].has(c);
}

void percent_encode_append(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  std::string bytes;
  utf8_append(bytes, c);
  for (char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    out.push_back('%');
    out.push_back(kHex[u >> 4]);
    out.push_back(kHex[u & 0xF]);
  }
}

std::string percent_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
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
