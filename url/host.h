// The URL Standard's host parser and host serializer (internal).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace url::detail {

struct Host {
  HostKind kind = HostKind::none;
  std::string text;  // the serialized host
};

bool is_forbidden_host_code_point(char32_t c);
bool is_forbidden_domain_code_point(char32_t c);

// The host parser: `not_special` selects the opaque-host parser for non-IPv6 input.
std::optional<Host> parse_host(std::u32string_view input, bool not_special);

// The host parser over valid UTF-8: appends the serialized host to `out` and gives its kind;
// on failure, nothing, and `out` may hold a partial host after its old end.
std::optional<HostKind> append_host(std::string& out, std::string_view input, bool not_special);

// Parts of the host parser, exposed for tests.
bool ends_in_a_number(std::string_view domain);
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::u32string_view input);
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

}  // namespace url::detail
