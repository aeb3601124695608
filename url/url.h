// WHATWG URL parsing and serialisation (the URL Standard's basic URL parser, its host parser
// and its serializer), for UTF-8 input. No GTK or WebKit: ICU does the UTS #46 step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
  std::string scheme() const { return href_.substr(0, scheme_end_); }  // lower case, no colon
  bool is_special() const { return special_; }
  bool has_host() const { return host_kind_ != HostKind::none; }
  HostKind host_kind() const { return host_kind_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  bool has_opaque_path() const { return opaque_path_; }
  std::optional<std::string> query() const;     // without the "?"
  std::optional<std::string> fragment() const;  // without the "#"

  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class Parser;

  static constexpr std::size_t kNone = std::string::npos;

  std::string_view part(std::size_t begin, std::size_t end) const {
    return std::string_view(href_).substr(begin, end - begin);
  }
  std::size_t path_end() const;
  std::size_t query_end() const;

  // The whole serialization, written once by the parser; the components are ranges of it:
  //   scheme ":" ["//" [username [":" password] "@"] host [":" port]] ["/."] path
  //   ["?" query] ["#" fragment]
  // With a null host, username_end_ == host_start_ == host_end_ == scheme_end_ + 1.
  std::string href_;
  std::size_t scheme_end_ = 0;    // the ":"
  std::size_t username_end_ = 0;  // a ":" before the password, the "@", or host_start_
  std::size_t host_start_ = 0;
  std::size_t host_end_ = 0;            // then ":" and the port, when there is one
  std::size_t path_start_ = 0;          // after the "/." that keeps a leading empty segment
  std::size_t query_start_ = kNone;     // the "?"
  std::size_t fragment_start_ = kNone;  // the "#"
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::none;
  bool special_ = false;
  bool opaque_path_ = false;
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
