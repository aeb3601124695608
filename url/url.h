// WHATWG URL parsing and serialisation (the URL Standard's basic URL parser, its host parser
// and its serializer), for UTF-8 input. No GTK or WebKit: ICU does the UTS #46 step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace url {

// What kind of host a URL has; `none` when its host is null.
enum class HostKind : std::uint8_t { none, domain, ipv4, ipv6, opaque, empty };

class Url {
 public:
  // The web's getters (URL Standard, "API"): href is the URL serializer's output.
  std::string href() const;
  std::string protocol() const;  // scheme followed by ":"
  std::string username() const;
  std::string password() const;
  std::string host() const;      // hostname, then ":" and the port when there is one
  std::string hostname() const;  // the serialized host: IPv6 in brackets; "" when null
  std::string port() const;      // decimal, "" when null (also when it is the default)
  std::string pathname() const;
  std::string search() const;  // "?" and the query, "" when null or empty
  std::string hash() const;    // "#" and the fragment, "" when null or empty
  std::string origin() const;  // serialized origin; "null" for an opaque one

  // Further accessors on the URL record itself.
  const std::string& scheme() const { return scheme_; }  // lower case, no colon
  bool is_special() const { return special_; }
  bool has_host() const { return host_kind_ != HostKind::none; }
  HostKind host_kind() const { return host_kind_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  bool has_opaque_path() const { return opaque_path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class Parser;

  std::string scheme_;
  bool special_ = false;
  std::string username_;
  std::string password_;
  HostKind host_kind_ = HostKind::none;
  std::string host_;  // serialized host; meaningful when host_kind_ != none
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::vector<std::string> path_;  // segments; one element holding the text if opaque
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses UTF-8 input, optionally against a base URL; nothing on failure, also when the input
// is not valid UTF-8.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21),
// nothing for "file" and for every other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// True for the six special schemes: ftp, file, http, https, ws, wss.
bool is_special_scheme(std::string_view scheme);

}  // namespace url
