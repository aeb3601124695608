#include "shared-signin/src/handoff_url.h"

#include "base/utf8.h"
#include "base/white_space.h"

#include "ostel/build_config.h"

namespace ostel::signin {

std::string_view signin_origin() { return ostel::build::signin_origin; }

std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                      byte == '~';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0x0f];
    }
  }
  return out;
}

std::string url_path_part(std::string_view text) {
  std::string_view rest = base::is_valid_utf8(text) ? base::trim_white_space(text) : text;
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
  }
  const auto first = rest.find_first_of("/?#");
  if (first == std::string_view::npos) {
    return "/";
  }
  std::string result;
  if (rest[first] != '/') {
    result = "/";
  }
  result.append(rest.substr(first));
  size_t slashes = 0;
  while (slashes + 1 < result.size() && result[slashes] == '/' && result[slashes + 1] == '/') {
    ++slashes;
  }
  result.erase(0, slashes);
  return result;
}

std::string session_handoff_url(std::string_view ticket, std::string_view next) {
  std::string url(signin_origin());
  url += "/api/sso/session?ticket=";
  url += percent_encode(ticket);
  url += "&next=";
  url += percent_encode(next);
  return url;
}

}  // namespace ostel::signin
