// The URL Standard's "domain to ASCII" with beStrict false (internal).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// Domain to ASCII of a decoded domain: the ASCII result, or nothing on failure (a UTS #46
// error that the URL Standard keeps, an empty result, or a forbidden domain code point).
std::optional<std::string> domain_to_ascii(std::u32string_view domain);

}  // namespace url::detail
