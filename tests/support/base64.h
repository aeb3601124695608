// Standard base64 with padding, as a page's btoa writes it: how tests stream an installer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostel::test {

inline std::string base64(std::string_view bytes) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      n <<= 8;
      if (i + k < bytes.size()) n |= static_cast<unsigned char>(bytes[i + k]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      const bool present = k < 2 || i + k - 1 < bytes.size();
      out += present ? alphabet[(n >> (18 - 6 * k)) & 63u] : '=';
    }
  }
  return out;
}

}  // namespace ostel::test
