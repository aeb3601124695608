/*
 * Turns the host part of a URL into its serialized text and kind. append_host picks the path: a
 * leading "[" leads to the IPv6 parser and serializer, a host of a non-special scheme is checked
 * and percent-encoded, and any other becomes an ASCII domain. If that domain ends in a number it
 * must also parse as IPv4, and a failure there fails the host instead of leaving it a domain.
 * parse_host takes the same path for code points. The only shared data are constant tables built
 * at compile time.
 */
#include "url/host.h"

#include <type_traits>

#include "base/utf8.h"
#include "url/idna.h"
#include "url/percent_encode.h"

namespace url::detail {
namespace {

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything that is no hex digit. Callers widen bytes through an unsigned type first,
// and those with a smaller radix check the result against it.
int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// The IPv4 number parser. Values past 2^32 saturate there: every caller rejects them anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part is no number, which is what makes "1..2" fail.
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  // "0x" alone leaves nothing for the loop and so counts as 0. A single "0" is too short for
  // either prefix and stays decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // "0177" is read as octal 127; "09" fails below because 9 is not under the radix 8.
    input.remove_prefix(1);
    radix = 8;
  }
  // The cap lies above the largest limit that parse_ipv4 tests, 2^32, and one more step from it
  // (2^33 * 16 + 15) still fits in 64 bits. The loop goes on after capping, so a bad digit late in
  // a long number is still found.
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

constexpr bool forbidden_in_host(unsigned c) {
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

// Domains forbid more than opaque hosts do: the other C0 controls, "%" and DEL.
constexpr bool forbidden_in_domain(unsigned c) {
  return forbidden_in_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

template <bool (*forbidden)(unsigned)>
constexpr std::array<bool, 256> byte_table() {
  // Entries from 0x80 up stay false, so the table can be indexed with any byte and non-ASCII bytes
  // never count as forbidden.
  std::array<bool, 256> table{};
  for (unsigned b = 0; b < 0x80; ++b) table[b] = forbidden(b);
  return table;
}

constexpr std::array<bool, 256> kForbiddenHost = byte_table<forbidden_in_host>();
constexpr std::array<bool, 256> kForbiddenDomain = byte_table<forbidden_in_domain>();

}  // namespace

// The range test must come first: it keeps a large code point from indexing past the table.
bool is_forbidden_host_code_point(char32_t c) { return c < 0x80 && kForbiddenHost[c]; }

bool is_forbidden_domain_code_point(char32_t c) { return c < 0x80 && kForbiddenDomain[c]; }

bool ends_in_a_number(std::string_view domain) {
  // A trailing empty part is dropped; an empty last part ("" or ".") is never a number.
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  // Both forms of number start with a digit ("0x" included).
  if (last.empty() || !is_ascii_digit(static_cast<unsigned char>(last[0]))) return false;
  bool all_digits = true;
  for (char ch : last) all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(ch));
  // Digits alone are enough, even when they do not parse: "09" gives true, so append_host goes on
  // to parse_ipv4 and rejects the host. A last part like "0x1g" must really parse, and since it
  // does not, the host stays a domain.
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  // One trailing dot is allowed, as in "1.2.3.4."; a lone "." is kept and fails as an empty part.
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Checked before the store, so a fifth part fails instead of writing past the array.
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
  // The last number may fill the 5 - count bytes that the others leave: below 256 with four parts,
  // below 2^24 with two, below 2^32 when it stands alone. count is at least 1 here, because the
  // loop stores a number or returns.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t ipv4 = last;
  // The earlier numbers take the bytes from the top: for 127.1, 127 << 24 plus 1 gives 0x7F000001.
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

namespace {

// Over code points or over bytes: every byte of a non-ASCII code point is invalid here too.
template <typename View>
std::optional<std::array<std::uint16_t, 8>> parse_ipv6_of(View input) {
  // The zeros matter: skipped pieces keep them, and the dotted tail builds each piece on top of
  // them.
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // Reading past the end gives a value that matches no character, so the parser can look ahead
  // without bounds checks. The unsigned cast matters where char is signed: a byte 0xFF would
  // otherwise widen to that same end value.
  auto at = [&](std::size_t i) -> char32_t {
    using Unit = std::make_unsigned_t<typename View::value_type>;
    return i < n ? static_cast<char32_t>(static_cast<Unit>(input[i])) : char32_t{0xFFFFFFFF};
  };
  constexpr char32_t kEof = 0xFFFFFFFF;

  // A leading colon is valid only as part of "::". Piece 0 then stays zero, and compress records
  // the index where the pieces after the gap begin.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return std::nullopt;
    // The colon after the previous piece is already consumed, so one here completes a "::", which
    // may occur only once.
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // Stops after four digits; a fifth is then neither ":" nor the end and fails below.
    while (length < 4 && hex_digit(at(p)) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read were the start of a dotted IPv4 tail, so go back and read them again
      // as decimal. The tail takes two pieces, hence the limit of 6.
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
        // Two numbers share a piece, high byte first: for 192.168 it is 0xC0, then 0xC0 * 0x100 +
        // 0xA8 = 0xC0A8. The index moves on after the second and the fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon may not end the address; in "1::" the second colon follows here and the
      // loop handles it.
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the pieces after "::" to the end, last one first. For "1::2:3", compress is 2 and
    // piece 4, so two swaps take 3 from index 3 to 7 and 2 from index 2 to 6, leaving zeros
    // between.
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

}  // namespace

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::u32string_view input) {
  return parse_ipv6_of(input);
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  return parse_ipv6_of(input);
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
  // Starting from 1 with a strict comparison below leaves a single zero uncompressed and lets the
  // first of equal runs win. A best_start of 8 means no run, as no index reaches it.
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
      // Past the start, the piece before has already written its colon, so one more completes the
      // "::".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned d = (v >> shift) & 0xFu;
      // Leading zeros are dropped, but the last digit is always written, so 0x0042 gives "42" and
      // 0 gives "0".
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

std::optional<HostKind> append_host(std::string& out, std::string_view input, bool not_special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    out += serialize_ipv6(*address);
    return HostKind::ipv6;
  }
  if (not_special) {
    for (char ch : input) {
      if (kForbiddenHost[static_cast<unsigned char>(ch)]) return std::nullopt;
    }
    percent_encode_append(out, input, EncodeSet::c0_control);
    // An empty host is fine here, while the path for special schemes below rejects it.
    return input.empty() ? HostKind::empty : HostKind::opaque;
  }
  // The host is built in place behind what out already holds; start marks where to cut back to.
  const std::size_t start = out.size();
  // ASCII without "%", the common case: domain to ASCII only lower-cases it.
  out.resize(start + input.size());
  char* const lowered = out.data() + start;
  bool plain = !input.empty();
  bool forbidden = false;  // fails only a plain host: mapping may remove it from the others
  for (std::size_t i = 0; i < input.size() && plain; ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    plain = c != '%' && c < 0x80;
    forbidden = forbidden || kForbiddenDomain[c];
    lowered[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  // Decided only after the whole host proved plain, since the loop stops at the first "%" or
  // non-ASCII byte.
  if (plain && forbidden) return std::nullopt;
  if (!plain) {
    // Drops the partly lower-cased copy. The strict decode below is dereferenced unchecked, which
    // rests on the input being valid UTF-8; percent-decoding can yield other bytes, as "%ff" does,
    // so that branch decodes lossily.
    out.resize(start);
    if (input.empty()) return std::nullopt;
    // Percent-decoding and UTF-8 decoding change nothing in a host without "%".
    const auto decoded = input.find('%') == std::string_view::npos
                             ? *ostel::base::utf8_decode_strict(input)
                             : ostel::base::utf8_decode_lossy(percent_decode(input));
    const auto ascii = domain_to_ascii(decoded);
    if (!ascii) return std::nullopt;
    out += *ascii;
  }
  // Taken only after the last append, because growing out could move the text it points to. The
  // number is parsed before the resize below cuts that text off.
  const std::string_view domain = std::string_view(out).substr(start);
  if (!ends_in_a_number(domain)) return HostKind::domain;
  const auto ipv4 = parse_ipv4(domain);
  if (!ipv4) return std::nullopt;
  out.resize(start);
  out += serialize_ipv4(*ipv4);
  return HostKind::ipv4;
}

std::optional<Host> parse_host(std::u32string_view input, bool not_special) {
  Host host;
  // host.text starts empty and is local, so a partial host left by a failure is discarded with it.
  const auto kind = append_host(host.text, ostel::base::utf8_encode(input), not_special);
  if (!kind) return std::nullopt;
  host.kind = *kind;
  return host;
}

}  // namespace url::detail
