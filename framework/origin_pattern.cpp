#include "framework/origin_pattern.h"

#include <utility>

#include "base/ascii.h"
#include "url/url.h"

namespace ostel::fw {
namespace {

constexpr std::string_view kPrefix = "https://";

// The scheme is compared as the URL parser reads it: ASCII case-insensitively.
bool has_https_prefix(std::string_view source) {
  return source.size() >= kPrefix.size() &&
         base::ascii_lower(source.substr(0, kPrefix.size())) == kPrefix;
}

// What may follow the host: nothing, or an empty path ("/"), query and fragment, each of
// which stands for every value.
bool is_empty_tail(std::string_view tail) {
  for (std::string_view empty : {"", "/", "?", "#", "/?", "/#", "?#", "/?#"}) {
    if (tail == empty) return true;
  }
  return false;
}

// Pattern syntax other than "*" (groups, names, regular expressions, modifiers, escapes),
// and the delimiters of a port, of userinfo and of an IPv6 address.
constexpr std::string_view kRefusedInHost = ":@\\[]{}()+";

// The host as the URL parser writes it (lower case, IDNA, IPv4 and IPv6 forms), or nothing
// when the text is no host of an https URL.
std::optional<std::string> canonical_host(std::string_view text) {
  const auto parsed = url::parse(std::string(kPrefix) + std::string(text) + "/");
  if (!parsed) return std::nullopt;
  return parsed->hostname();
}

// "[...]" with every ":" written "\:", as URL patterns spell an IPv6 address. URL patterns
// only lower-case such an address, so text the URL parser would write otherwise could
// never match a page: it is refused.
std::optional<std::string> ipv6_host(std::string_view host) {
  if (host.size() < 2 || host.back() != ']') return std::nullopt;
  std::string plain;
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (host[i] == '\\' && i + 1 < host.size() && host[i + 1] == ':') {
      plain.push_back(':');
      ++i;
    } else if (host[i] == '\\' || host[i] == ':' || host[i] == '*') {
      return std::nullopt;
    } else {
      plain.push_back(host[i]);
    }
  }
  auto canonical = canonical_host(plain);
  if (!canonical || *canonical != base::ascii_lower(plain)) return std::nullopt;
  return canonical;
}

}  // namespace

std::optional<OriginPattern> OriginPattern::compile(std::string_view source) {
  if (!has_https_prefix(source)) return std::nullopt;
  const std::string_view rest = source.substr(kPrefix.size());
  const std::size_t host_end = rest.find_first_of("/?#");
  const std::string_view host = rest.substr(0, host_end);
  if (host.empty() || !is_empty_tail(rest.substr(host.size()))) return std::nullopt;

  if (host.front() == '[') {
    auto address = ipv6_host(host);
    if (!address) return std::nullopt;
    return OriginPattern({std::move(*address)});
  }
  if (host.find_first_of(kRefusedInHost) != std::string_view::npos) return std::nullopt;
  // Each literal run is canonicalised on its own, as URL patterns canonicalise the fixed
  // text between wildcards.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t star = host.find('*', start);
    const std::string_view run =
        host.substr(start, star == std::string_view::npos ? star : star - start);
    if (run.empty()) {
      pieces.emplace_back();
    } else {
      auto canonical = canonical_host(run);
      if (!canonical) return std::nullopt;
      pieces.push_back(std::move(*canonical));
    }
    if (star == std::string_view::npos) break;
    start = star + 1;
  }
  return OriginPattern(std::move(pieces));
}

bool OriginPattern::matches(const url::Url& page) const {
  // The URL parser drops a default port, so a port number here is never 443.
  return page.scheme() == "https" && !page.port_number().has_value() &&
         host_matches(page.hostname());
}

// The first piece must start the host and the last end it; the pieces between are found
// left to right, each at its earliest place, which is the best choice when "*" is the only
// wildcard. Never recursive; each piece costs at most its length times the host's.
bool OriginPattern::host_matches(std::string_view host) const {
  if (pieces_.size() == 1) return host == pieces_.front();
  const std::string& first = pieces_.front();
  const std::string& last = pieces_.back();
  if (host.size() < first.size() + last.size()) return false;
  if (host.substr(0, first.size()) != first) return false;
  if (host.substr(host.size() - last.size()) != last) return false;
  const std::string_view middle =
      host.substr(first.size(), host.size() - first.size() - last.size());
  std::size_t at = 0;
  for (std::size_t i = 1; i + 1 < pieces_.size(); ++i) {
    const std::size_t found = middle.find(pieces_[i], at);
    if (found == std::string_view::npos) return false;
    at = found + pieces_[i].size();
  }
  return true;
}

}  // namespace ostel::fw
