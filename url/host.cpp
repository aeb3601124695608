#include "url/host.h"

#include "url/idna.h"
#include "url/percent_encode.h"
#include "url/utf8.h"

namespace url::detail {
namespace {

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// The IPv4 number parser. Values past 2^32 saturate there: every caller rejects them anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t kCap = std::uint64_t{1} << 33;
  std::uint64_t value = 0;
  for (char ch : input) {
    const int d = hex_digit(static_cast<unsigned char>(ch));
    if (d < 0 || static_cast<unsigned>(d) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(d);
    if (value > kCap) value = kCap;
  }
  return value;
}

std::optional<std::string> parse_opaque_host(std::u32string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char32_t c : input) {
    if (is_forbidden_host_code_point(c)) return std::nullopt;
    percent_encode_append(out, c, EncodeSet::c0_control);
  }
  return out;
}

}  // namespace

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool ends_in_a_number(std::string_view domain) {
  // A trailing empty part is dropped; an empty last part ("" or ".") is never a number.
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char ch : last) all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(ch));
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 4) return std::nullopt;
    const auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t last = numbers[count - 1];
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t ipv4 = last;
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::u32string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> char32_t { return i < n ? input[i] : char32_t{0xFFFFFFFF}; };
  constexpr char32_t kEof = 0xFFFFFFFF;

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && hex_digit(at(p)) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        while (is_ascii_digit(at(p))) {
          const unsigned number = static_cast<unsigned>(at(p) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFFu);
    if (i != 0) out.push_back('.');
  }
  return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // Compress the first longest run of two or more zero pieces.
  std::size_t best_start = 8;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned d = (v >> shift) & 0xFu;
      if (d != 0 || started || shift == 0) {
        out.push_back(kHex[d]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

std::optional<Host> parse_host(std::u32string_view input, bool not_special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return Host{HostKind::ipv6, serialize_ipv6(*address)};
  }
  if (not_special) {
    auto opaque = parse_opaque_host(input);
    if (!opaque) return std::nullopt;
    return Host{opaque->empty() ? HostKind::empty : HostKind::opaque, std::move(*opaque)};
  }
  // Percent-decoding and UTF-8 decoding change nothing in a host without "%".
  std::u32string decoded;
  if (input.find(U'%') != std::u32string_view::npos) {
    decoded = utf8_decode_lossy(percent_decode(utf8_encode(input)));
  }
  auto ascii = domain_to_ascii(decoded.empty() ? input : std::u32string_view(decoded));
  if (!ascii) return std::nullopt;
  if (ends_in_a_number(*ascii)) {
    const auto ipv4 = parse_ipv4(*ascii);
    if (!ipv4) return std::nullopt;
    return Host{HostKind::ipv4, serialize_ipv4(*ipv4)};
  }
  return Host{HostKind::domain, std::move(*ascii)};
}

}  // namespace url::detail
