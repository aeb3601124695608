// The URL Standard's percent-encode sets, percent-encoding and percent-decoding (internal).
#pragma once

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

bool in_encode_set(char32_t c, EncodeSet set);

// UTF-8 percent-encodes `c` with `set` and appends the result to `out`.
void percent_encode_append(std::string& out, char32_t c, EncodeSet set);

// Percent-decodes bytes: "%" and two hex digits becomes that byte; everything else is kept.
std::string percent_decode(std::string_view bytes);

}  // namespace url::detail
