#include "src/main/unicode_text.h"

#include <cstdio>
#include <cstdlib>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/ascii.h"

namespace ostel::shell {

std::string to_lower_case(std::string_view text) {
  // ASCII is lower-cased without ICU: its case tables cost the start-up about 1 MiB of
  // resident pages, and the locale variables read at start are ASCII.
  if (base::is_ascii(text)) return base::ascii_lower(text);
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    // ICU strings are indexed by int32_t; no caller comes near this.
    std::fputs("to_lower_case: text longer than ICU can hold\n", stderr);
    std::abort();
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace ostel::shell
