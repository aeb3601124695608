/*
 * Parses JSON by recursive descent in one forward pass over the text. Reader's methods share the
 * cursor at_: read_value picks a method by the first byte, and objects and arrays call back into
 * it for their contents. A step that succeeds leaves at_ just past what it took. A step that fails
 * returns false up through its callers without rewinding, and read() then gives nothing, so a
 * half-built value never gets out.
 */
#include "framework/json_text.h"

#include <locale.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "base/utf8.h"

namespace ostel::fw {
namespace {

using Json = nlohmann::json;

// Multiplying a byte by kOnes repeats it in all eight lanes (0x20 becomes 0x2020202020202020);
// kHighs picks the top bit of each lane.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// True when one of the eight bytes of `word` ends a plain run of a string: a quote, a
// backslash, a control character or a byte that is not ASCII. Each test is exact for "any
// byte", which is all the caller needs before it looks at the bytes one by one.
constexpr bool ends_plain_run(std::uint64_t word) {
  // Taking 1 from a zero byte borrows and sets its top bit, and ~v drops bytes whose top bit was
  // set already. The borrow may also mark the next higher byte, but only when a real zero lies
  // below it, so the yes or no is right even if the position is not. The XORs below turn the byte
  // sought into zero: 0x22 ^ 0x22 is 0.
  auto any_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  // Marks bytes under 0x20: 0x1f - 0x20 wraps to 0xff, top bit set, while 0x20 - 0x20 leaves 0.
  // Bytes from 0x80 up are masked out here and caught by word & kHighs.
  const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighs;
  return ((word & kHighs) | control | any_zero(word ^ (kOnes * '"')) |
          any_zero(word ^ (kOnes * '\\'))) != 0;
}

// Must accept the same bytes as ends_plain_run: 0x20 to 0x7f except the quote and the backslash.
// Otherwise a string would be split differently depending on where its groups of eight fall.
constexpr std::array<bool, 256> plain_bytes() {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}
constexpr auto kPlain = plain_bytes();

// strtod in the "C" locale: GTK sets the user's locale, whose decimal mark may be a comma.
double c_locale_strtod(const std::string& digits) {
  // Created once, on first use, and kept for the life of the process.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(digits.c_str(), nullptr, c_locale);
}

class Reader {
 public:
  // Keeps pointers into text and copies nothing, so text must outlive the reader.
  Reader(std::string_view text, int max_depth)
      : at_(reinterpret_cast<const unsigned char*>(text.data())),
        end_(at_ + text.size()),
        max_depth_(max_depth) {}

  std::optional<Json> read() {
    constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
    // Only at the very start: a mark after white space reaches read_number and fails.
    if (rest().starts_with(kByteOrderMark)) at_ += kByteOrderMark.size();
    Json value;
    skip_space();
    if (!read_value(value, 0)) return std::nullopt;
    skip_space();
    // Refuses anything left over, such as the 2 in "1 2".
    if (at_ != end_) return std::nullopt;
    return value;
  }

 private:
  std::string_view rest() const {
    return {reinterpret_cast<const char*>(at_), static_cast<std::size_t>(end_ - at_)};
  }
  bool at(char c) const { return at_ != end_ && *at_ == static_cast<unsigned char>(c); }
  bool take(char c) {
    if (!at(c)) return false;
    ++at_;
    return true;
  }
  // Appends the bytes [from, to) as they are.
  static void append(std::string& out, const unsigned char* from, const unsigned char* to) {
    out.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
  }
  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  // `depth` is the number of arrays and objects open around the value.
  bool read_value(Json& out, int depth) {
    // Must come before the switch reads *at_; an empty or all-blank text ends here.
    if (at_ == end_) return false;
    switch (*at_) {
      case '{':
        // Counts the container being opened. With max_depth 1, "[1]" passes at depth 1 and "[[1]]"
        // fails at depth 2, which also bounds the recursion and so the stack.
        return read_object(out, depth + 1);
      case '[':
        return read_array(out, depth + 1);
      case '"': {
        std::string text;
        if (!read_string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        return read_literal("true", out, true);
      case 'f':
        return read_literal("false", out, false);
      case 'n':
        return read_literal("null", out, nullptr);
      default:
        return read_number(out);
    }
  }

  bool read_literal(std::string_view word, Json& out, Json value) {
    // Only the prefix is compared: "truex" yields true here, and the caller then refuses the x.
    if (!rest().starts_with(word)) return false;
    at_ += word.size();
    out = std::move(value);
    return true;
  }

  bool read_object(Json& out, int depth) {
    if (depth > max_depth_) return false;
    ++at_;
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    skip_space();
    if (take('}')) return true;
    for (;;) {
      skip_space();
      std::string key;
      // After a comma a key must follow, so {"a":1,} fails here.
      if (!at('"') || !read_string(key)) return false;
      skip_space();
      if (!take(':')) return false;
      skip_space();
      Json member;
      if (!read_value(member, depth)) return false;
      // Overwrites an earlier member of the same name: {"a":1,"a":2} keeps 2.
      members.insert_or_assign(std::move(key), std::move(member));
      skip_space();
      if (take('}')) return true;
      if (!take(',')) return false;
    }
  }

  bool read_array(Json& out, int depth) {
    if (depth > max_depth_) return false;
    ++at_;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    skip_space();
    if (take(']')) return true;
    for (;;) {
      skip_space();
      // The item is built in place. The reference from back() stays valid because nested reads
      // grow their own arrays, not this one.
      items.emplace_back();
      if (!read_value(items.back(), depth)) return false;
      skip_space();
      if (take(']')) return true;
      if (!take(',')) return false;
    }
  }

  bool read_digits() {
    const auto* first = at_;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    return at_ != first;
  }

  bool read_number(Json& out) {
    const auto* first = at_;
    const bool negative = take('-');
    // "01" stops after the 0, and the caller then refuses the 1.
    if (take('0')) {
      // A leading zero stands alone.
    } else if (at_ == end_ || *at_ < '1' || *at_ > '9' || !read_digits()) {
      return false;
    }
    bool integer = true;
    if (take('.')) {
      if (!read_digits()) return false;
      integer = false;
    }
    if (at('e') || at('E')) {
      ++at_;
      if (!take('+')) take('-');
      if (!read_digits()) return false;
      integer = false;
    }
    if (integer) {
      constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
      std::uint64_t magnitude = 0;
      bool fits = true;
      for (const auto* p = first + (negative ? 1 : 0); p != at_ && fits; ++p) {
        const unsigned digit = *p - '0';
        // Tests before multiplying whether magnitude * 10 + digit still fits. With magnitude
        // 1844674407370955161, a last digit 5 gives exactly kMax and passes; for 6 the bound drops
        // to 1844674407370955160 and the test fails. The wrapped product is then never used.
        fits = magnitude <= (kMax - digit) / 10;
        magnitude = magnitude * 10 + digit;
      }
      constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
      if (fits && !negative) {
        out = Json::number_unsigned_t{magnitude};
        return true;
      }
      if (fits && magnitude <= kMostNegative) {
        // -(2^63) has no positive counterpart in a signed integer: written out directly.
        out = magnitude == kMostNegative ? std::numeric_limits<Json::number_integer_t>::min()
                                         : -static_cast<Json::number_integer_t>(magnitude);
        return true;
      }
    }
    // Reached by fractions, exponents and integers that fit neither type, such as
    // 18446744073709551616.
    const double value = c_locale_strtod(
        std::string(reinterpret_cast<const char*>(first), static_cast<std::size_t>(at_ - first)));
    // 1e999 overflows to infinity and is refused; 1e-999 underflows to 0 and is kept.
    if (!std::isfinite(value)) return false;
    out = value;
    return true;
  }

  // Past the bytes of a string that need no work; eight at a time while they are plain.
  void skip_plain() {
    // memcpy allows a load from any alignment. When a word holds a special byte, or fewer than
    // eight bytes remain, the byte loop below finds the exact stop.
    while (end_ - at_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, at_, sizeof word);
      if (ends_plain_run(word)) break;
      at_ += 8;
    }
    while (at_ != end_ && kPlain[*at_]) ++at_;
  }

  bool read_hex4(std::uint32_t& code) {
    if (end_ - at_ < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned c = *at_++;
      unsigned digit;
      if (c >= '0' && c <= '9') {
        // Setting bit 0x20 below folds "A" to "F" onto "a" to "f".
        digit = c - '0';
      } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        digit = (c | 0x20) - 'a' + 10;
      } else {
        return false;
      }
      code = code << 4 | digit;
    }
    return true;
  }

  bool read_escape(std::string& out) {
    ++at_;  // the backslash
    if (at_ == end_) return false;
    switch (*at_++) {
      case '"':
        out.push_back('"');
        return true;
      case '\\':
        out.push_back('\\');
        return true;
      case '/':
        out.push_back('/');
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    std::uint32_t code = 0;
    if (!read_hex4(code)) return false;
    // A low surrogate is valid only as the second half of a pair.
    if (code >= 0xdc00 && code <= 0xdfff) return false;
    if (code >= 0xd800 && code <= 0xdbff) {
      std::uint32_t low = 0;
      if (!take('\\') || !take('u') || !read_hex4(low) || low < 0xdc00 || low > 0xdfff)
        return false;
      code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
    }
    base::utf8_append(out, code);
    return true;
  }

  bool read_string(std::string& out) {
    ++at_;  // the opening quote
    const auto* first = at_;
    skip_plain();
    if (take('"')) {
      // take() has moved past the closing quote, so the copy ends one byte earlier.
      append(out, first, at_ - 1);
      return true;
    }
    // Escapes only shorten a string, so its raw length bounds the result.
    const auto* close = at_;
    while (close < end_ && *close != '"') close += *close == '\\' ? 2 : 1;
    out.reserve(static_cast<std::size_t>(std::min(close, end_) - first));
    append(out, first, at_);
    for (;;) {
      const auto* run = at_;
      skip_plain();
      append(out, run, at_);
      if (at_ == end_) return false;
      if (take('"')) return true;
      if (*at_ == '\\') {
        if (!read_escape(out)) return false;
        continue;
      }
      if (*at_ < 0x20) return false;
      // Quotes, backslashes, control characters and plain ASCII are dealt with above, so this byte
      // is 0x80 or higher and must begin a valid UTF-8 sequence.
      const auto character = base::decode_utf8_char(rest(), 0);
      if (!character.valid) return false;
      append(out, at_, at_ + character.size);
      at_ += character.size;
    }
  }

  // Must stay declared before end_, whose initializer reads it.
  const unsigned char* at_;
  const unsigned char* const end_;
  const int max_depth_;
};

}  // namespace

std::optional<nlohmann::json> read_json_text(std::string_view text, int max_depth) {
  return Reader(text, max_depth).read();
}

}  // namespace ostel::fw
