// The URL Standard's percent-encode sets, percent-encoding and percent-decoding (internal).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace url::detail {

// Each set holds every code point above U+007E; these tell which ASCII ones it adds.
enum class EncodeSet {
  c0_control,     // C0 controls
  fragment,       // C0 controls and space " < > `
  query,          // C0 controls and space " # < >
  special_query,  // query and '
  path,           // query and ? ^ ` { }
  userinfo,       // path and / : ; = @ [ \ ] |
  component,      // userinfo and $ % & + ,
};

// One flag per byte value: set for the bytes that `set` encodes. Every byte of a non-ASCII
// code point's UTF-8 form is encoded, so valid UTF-8 can be encoded a byte at a time.
using ByteTable = std::array<bool, 256>;

constexpr ByteTable with_bytes(ByteTable table, std::string_view chars) {
  for (char ch : chars) table[static_cast<unsigned char>(ch)] = true;
  return table;
}

constexpr std::array<ByteTable, 7> make_encode_tables() {
  ByteTable c0{};
  for (unsigned b = 0; b < 0x20; ++b) c0[b] = true;
  for (unsigned b = 0x7F; b < 0x100; ++b) c0[b] = true;
  const ByteTable fragment = with_bytes(c0, " \"<>`");
  const ByteTable query = with_bytes(c0, " \"#<>");
  const ByteTable special_query = with_bytes(query, "'");
  const ByteTable path = with_bytes(query, "?^`{}");
  const ByteTable userinfo = with_bytes(path, "/:;=@[\\]|");
  const ByteTable component = with_bytes(userinfo, "$%&+,");
  return {c0, fragment, query, special_query, path, userinfo, component};
}

inline constexpr std::array<ByteTable, 7> kEncodeTables = make_encode_tables();

constexpr const ByteTable& encoded_bytes(EncodeSet set) {
  return kEncodeTables[static_cast<std::size_t>(set)];
}

bool in_encode_set(char32_t c, EncodeSet set);

// UTF-8 percent-encodes `c` with `set` and appends the result to `out`.
void percent_encode_append(std::string& out, char32_t c, EncodeSet set);

// Percent-encodes valid UTF-8 `bytes` with `set` and appends the result to `out`, copying
// runs that need no encoding in one go.
void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set);

// Appends "%" and the two upper-case hex digits of `byte`.
void append_percent_byte(std::string& out, unsigned char byte);

// Percent-decodes bytes: "%" and two hex digits becomes that byte; everything else is kept.
std::string percent_decode(std::string_view bytes);

}  // namespace url::detail
