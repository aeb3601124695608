// UTF-8 helpers of the URL parser (internal).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// Strict UTF-8 decoding: nothing for overlong forms, surrogates, values past U+10FFFF or
// truncated sequences.
std::optional<std::u32string> utf8_decode_strict(std::string_view bytes);

// True when utf8_decode_strict would succeed; ASCII text is checked eight bytes at a time.
bool utf8_is_valid(std::string_view bytes);

// The Encoding Standard's "UTF-8 decode without BOM": every maximal invalid subpart becomes
// U+FFFD; a leading BOM is kept.
std::u32string utf8_decode_lossy(std::string_view bytes);

void utf8_append(std::string& out, char32_t c);
std::string utf8_encode(std::u32string_view text);

}  // namespace url::detail
