// Writing a text as a double-quoted page-script string literal.
#pragma once

#include <string>
#include <string_view>

namespace ostel::shell {

// The text as a double-quoted script string: quote, backslash, tab, line feed, carriage
// return and NUL as backslash escapes; grapheme-extending and unprintable characters as
// \u{hex}; everything else unchanged. Bytes that are not valid UTF-8 each become \u{fffd}.
std::string quote_script_string(std::string_view text);

}  // namespace ostel::shell
