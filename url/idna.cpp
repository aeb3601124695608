#include "url/idna.h"

#include <unicode/uidna.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/utf8.h"
#include "url/host.h"

namespace url::detail {
namespace {

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The UTS #46 processor with the URL Standard's options: non-transitional processing,
// CheckBidi and CheckJoiners on. UseSTD3ASCIIRules is off by leaving out UIDNA_USE_STD3_RULES.
// ICU always checks hyphens and DNS lengths; those errors are masked out below instead.
const UIDNA* uts46() {
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* p =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    if (U_FAILURE(status) || p == nullptr) {
      // Without ICU's IDNA data no host can be parsed: a broken installation, not input.
      std::abort();
    }
    return std::unique_ptr<UIDNA, IdnaCloser>(p);
  }();
  return idna.get();
}

// CheckHyphens false (leading, trailing, third-and-fourth-position hyphens) and VerifyDnsLength
// false (empty labels, label and name lengths).
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// ICU 72 (Debian 12) carries the UTS #46 mapping table of Unicode 15.0. Revision 31 of UTS #46
// (Unicode 15.1) changed the status of some code points that were assigned by then: they now
// follow NFKC_Casefold (ignored or mapped, where 15.0 disallowed them), and U+1E9E maps to
// U+00DF. The web-platform-tests data expects the newer table, so these are applied before ICU
// runs. Remove this once the project's ICU is 74 or later (Unicode 15.1 data).
struct Remap {
  char32_t from;
  char32_t to;  // 0: ignored (mapped to nothing)
};

constexpr Remap kUnicode151Changes[] = {
    {0x04C0, 0x04CF},  // CYRILLIC LETTER PALOCHKA
    {0x115F, 0},       // HANGUL CHOSEONG FILLER
    {0x1160, 0},       // HANGUL JUNGSEONG FILLER
    {0x17B4, 0},       // KHMER VOWEL INHERENT AQ
    {0x17B5, 0},       // KHMER VOWEL INHERENT AA
    {0x180E, 0},       // MONGOLIAN VOWEL SEPARATOR
    {0x1E9E, 0x00DF},  // LATIN CAPITAL LETTER SHARP S
    {0x2061, 0},       // FUNCTION APPLICATION
    {0x2062, 0},       // INVISIBLE TIMES
    {0x2063, 0},       // INVISIBLE SEPARATOR
    {0x206A, 0},       // INHIBIT SYMMETRIC SWAPPING ..
    {0x206B, 0},       {0x206C, 0},        {0x206D, 0},       {0x206E, 0},
    {0x206F, 0},       // .. NOMINAL DIGIT SHAPES
    {0x2132, 0x214E},  // TURNED CAPITAL F
    {0x2183, 0x2184},  // ROMAN NUMERAL REVERSED ONE HUNDRED
    {0x3164, 0},       // HANGUL FILLER
    {0xFFA0, 0},       // HALFWIDTH HANGUL FILLER
    {0x1D173, 0},      // MUSICAL SYMBOL BEGIN BEAM ..
    {0x1D174, 0},      {0x1D175, 0},       {0x1D176, 0},      {0x1D177, 0},
    {0x1D178, 0},      {0x1D179, 0},       {0x1D17A, 0},  // .. MUSICAL SYMBOL END PHRASE
    {0x2F868, 0x36FC},                                    // CJK COMPATIBILITY IDEOGRAPHS
    {0x2F874, 0x5F53}, {0x2F91F, 0x243AB}, {0x2F95F, 0x7AEE}, {0x2F9BF, 0x45D7},
};

std::u32string apply_unicode_15_1_changes(std::u32string_view domain) {
  std::u32string out;
  out.reserve(domain.size());
  for (char32_t c : domain) {
    if (c >= 0x10A0 && c <= 0x10C5) {  // GEORGIAN CAPITAL LETTER AN .. HOE
      out.push_back(c - 0x10A0 + 0x2D00);
      continue;
    }
    const Remap* change = nullptr;
    if (c >= 0x04C0) {
      for (const Remap& r : kUnicode151Changes) {
        if (r.from == c) {
          change = &r;
          break;
        }
      }
    }
    if (change == nullptr) {
      out.push_back(c);
    } else if (change->to != 0) {
      out.push_back(change->to);
    }
  }
  return out;
}

std::optional<std::string> uts46_to_ascii(std::u32string_view domain) {
  const std::string input = ostel::base::utf8_encode(apply_unicode_15_1_changes(domain));
  if (input.size() > INT32_MAX / 4) return std::nullopt;
  std::string out(input.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(uts46(), input.data(), static_cast<int32_t>(input.size()),
                               out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    if ((info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::u32string_view domain) {
  bool ascii = true;
  for (char32_t c : domain) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::optional<std::string> result;
  if (ascii) {
    // An ASCII domain is only lower-cased: UTS #46 maps nothing else in ASCII once hyphen,
    // length and STD3 checks are off, and the web-platform-tests expectations (toascii.json:
    // "xn--a", "xn--zn7c.com", "xn--1ug.example") leave its "xn--" labels unvalidated, as
    // browsers do.
    std::string lowered;
    lowered.reserve(domain.size());
    for (char32_t c : domain) {
      char ch = static_cast<char>(c);
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      lowered.push_back(ch);
    }
    result = std::move(lowered);
  } else {
    result = uts46_to_ascii(domain);
    if (!result) return std::nullopt;
  }
  if (result->empty()) return std::nullopt;
  for (char ch : *result) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || is_forbidden_domain_code_point(c)) return std::nullopt;
  }
  return result;
}

}  // namespace url::detail
