// The origin patterns of command grants: "https://" and a host pattern whose only wildcard
// is "*". They read as URL patterns do: the host's literal text is canonicalised as the URL
// parser writes hosts, "*" stands for any run of characters (dots and the empty run
// included), a missing port means the default port, and every path, query, fragment and
// userinfo of the origin is accepted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace url {
class Url;
}

namespace ostel::fw {

class OriginPattern {
 public:
  // Nothing for text of any other shape: another scheme, a port, userinfo, a path other
  // than "/", a non-empty query or fragment, or any pattern syntax but "*" in the host. An
  // empty path, query or fragment ("https://x/?#") means the same as none.
  static std::optional<OriginPattern> compile(std::string_view source);

  // True for an https URL on the default port whose host the host pattern accepts. Reads
  // only the scheme, the host and the port.
  bool matches(const url::Url& page) const;

 private:
  explicit OriginPattern(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  bool host_matches(std::string_view host) const;

  // The canonical literal runs around the stars: one piece for a host without a star,
  // n + 1 pieces for n stars (empty where a star starts or ends the host, or where two
  // stars meet).
  std::vector<std::string> pieces_;
};

}  // namespace ostel::fw
