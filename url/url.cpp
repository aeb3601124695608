// The URL Standard's basic URL parser (without state override: this library has no setters),
// the URL serializer and the URL API's getters.
#include "url/url.h"

#include <cstddef>

#include "url/host.h"
#include "url/percent_encode.h"
#include "url/utf8.h"

namespace url {

using detail::EncodeSet;
using detail::percent_encode_append;

namespace {

constexpr char32_t kEof = 0xFFFFFFFF;

enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char32_t c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_ignore_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignore_case(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
         equals_ignore_case(s, "%2e%2e");
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

class Parser {
 public:
  Parser(std::u32string_view input, const Url* base) : input_(input), base_(base) {}

  std::optional<Url> run();

 private:
  char32_t at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size()
               ? input_[static_cast<std::size_t>(i)]
               : kEof;
  }
  std::u32string_view from_pointer() const {
    const auto here = static_cast<std::size_t>(pointer_);
    return here <= input_.size() ? input_.substr(here) : std::u32string_view{};
  }
  void set_scheme(std::string scheme) {
    url_.special_ = is_special_scheme(scheme);
    url_.scheme_ = std::move(scheme);
  }
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_kind_ = base_->host_kind_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }
  void shorten_path() {
    auto& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
      return;
    }
    if (!path.empty()) path.pop_back();
  }
  bool set_host(std::u32string_view text) {
    auto host = detail::parse_host(text, !url_.special_);
    if (!host) return false;
    url_.host_kind_ = host->kind;
    url_.host_ = std::move(host->text);
    return true;
  }
  void set_empty_host() {
    url_.host_kind_ = HostKind::empty;
    url_.host_.clear();
  }

  std::u32string_view input_;
  const Url* base_;
  Url url_;
  std::ptrdiff_t pointer_ = 0;
};

std::optional<Url> Parser::run() {
  State state = State::scheme_start;
  std::u32string buffer;    // code points: scheme, authority, host, port
  std::string path_buffer;  // the percent-encoded path segment being read
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  const auto length = static_cast<std::ptrdiff_t>(input_.size());

  for (;; ++pointer_) {
    const char32_t c = at(pointer_);
    switch (state) {
      case State::scheme_start:
        if (is_ascii_alpha(c)) {
          buffer.push_back(ascii_lower(c));
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --pointer_;
        }
        break;

      case State::scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(ascii_lower(c));
        } else if (c == ':') {
          set_scheme(detail::utf8_encode(buffer));
          buffer.clear();
          if (url_.scheme_ == "file") {
            state = State::file;
          } else if (url_.special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state = State::special_relative_or_authority;
          } else if (url_.special_) {
            state = State::special_authority_slashes;
          } else if (at(pointer_ + 1) == '/') {
            state = State::path_or_authority;
            ++pointer_;
          } else {
            url_.opaque_path_ = true;
            url_.path_.assign(1, std::string());
            state = State::opaque_path;
          }
        } else {
          buffer.clear();
          state = State::no_scheme;
          pointer_ = -1;
        }
        break;

      case State::no_scheme:
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return std::nullopt;
        if (base_->opaque_path_) {
          set_scheme(base_->scheme_);
          url_.opaque_path_ = true;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          url_.fragment_ = std::string();
          state = State::fragment;
        } else if (base_->scheme_ != "file") {
          state = State::relative;
          --pointer_;
        } else {
          state = State::file;
          --pointer_;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && at(pointer_ + 1) == '/') {
          state = State::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state = State::relative;
          --pointer_;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --pointer_;
        }
        break;

      case State::relative:
        set_scheme(base_->scheme_);
        if (c == '/' || (url_.special_ && c == '\\')) {
          state = State::relative_slash;
        } else {
          copy_authority_from_base();
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            shorten_path();
            state = State::path;
            --pointer_;
          }
        }
        break;

      case State::relative_slash:
        if (url_.special_ && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          copy_authority_from_base();
          state = State::path;
          --pointer_;
        }
        break;

      case State::special_authority_slashes:
        state = State::special_authority_ignore_slashes;
        if (c == '/' && at(pointer_ + 1) == '/') {
          ++pointer_;
        } else {
          --pointer_;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --pointer_;
        }
        break;

      case State::authority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, U"%40");
          at_sign_seen = true;
          for (char32_t cp : buffer) {
            if (cp == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode_append(password_token_seen ? url_.password_ : url_.username_, cp,
                                  EncodeSet::userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          pointer_ -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          buffer.push_back(c);
        }
        break;

      case State::host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          if (!set_host(buffer)) return std::nullopt;
          buffer.clear();
          state = State::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\')) {
          --pointer_;
          if (url_.special_ && buffer.empty()) return std::nullopt;
          if (!set_host(buffer)) return std::nullopt;
          buffer.clear();
          state = State::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(c);
        }
        break;

      case State::port:
        if (is_ascii_digit(c)) {
          buffer.push_back(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char32_t d : buffer) {
              port = port * 10 + (d - '0');
              if (port > 65535) return std::nullopt;
            }
            const auto value = static_cast<std::uint16_t>(port);
            if (default_port(url_.scheme_) == value) {
              url_.port_.reset();
            } else {
              url_.port_ = value;
            }
            buffer.clear();
          }
          state = State::path_start;
          --pointer_;
        } else {
          return std::nullopt;
        }
        break;

      case State::file:
        set_scheme("file");
        set_empty_host();
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
          url_.host_kind_ = base_->host_kind_;
          url_.host_ = base_->host_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path();
            } else {
              url_.path_.clear();
            }
            state = State::path;
            --pointer_;
          }
        } else {
          state = State::path;
          --pointer_;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_kind_ = base_->host_kind_;
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_.empty() &&
                is_normalized_windows_drive_letter(base_->path_[0])) {
              url_.path_.push_back(base_->path_[0]);
            }
          }
          state = State::path;
          --pointer_;
        }
        break;

      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer)) {
            // The Windows drive letter quirk: the buffer becomes the first path segment.
            for (char32_t cp : buffer) percent_encode_append(path_buffer, cp, EncodeSet::path);
            buffer.clear();
            state = State::path;
          } else if (buffer.empty()) {
            set_empty_host();
            state = State::path_start;
          } else {
            if (!set_host(buffer)) return std::nullopt;
            if (url_.host_ == "localhost") set_empty_host();
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer.push_back(c);
        }
        break;

      case State::path_start:
        if (url_.special_) {
          state = State::path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
          url_.query_ = std::string();
          state = State::query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state = State::fragment;
        } else if (c != kEof) {
          state = State::path;
          if (c != '/') --pointer_;
        }
        break;

      case State::path:
        if (c == kEof || c == '/' || (url_.special_ && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (url_.special_ && c == '\\');
          if (is_double_dot_segment(path_buffer)) {
            shorten_path();
            if (!slash) url_.path_.emplace_back();
          } else if (is_single_dot_segment(path_buffer)) {
            if (!slash) url_.path_.emplace_back();
          } else {
            if (url_.scheme_ == "file" && url_.path_.empty() && path_buffer.size() == 2 &&
                is_ascii_alpha(static_cast<unsigned char>(path_buffer[0])) &&
                path_buffer[1] == '|') {
              path_buffer[1] = ':';
            }
            url_.path_.push_back(std::move(path_buffer));
          }
          path_buffer.clear();
          if (c == '?') {
            url_.query_ = std::string();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::fragment;
          }
        } else {
          percent_encode_append(path_buffer, c, EncodeSet::path);
        }
        break;

      case State::opaque_path:
        if (c == '?') {
          url_.query_ = std::string();
          state = State::query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state = State::fragment;
        } else if (c == ' ') {
          // A space just before the query or fragment is encoded, so that serializing and
          // parsing again keeps it.
          const char32_t next = at(pointer_ + 1);
          url_.path_[0] += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          percent_encode_append(url_.path_[0], c, EncodeSet::c0_control);
        }
        break;

      case State::query:
        if (c == '#') {
          url_.fragment_ = std::string();
          state = State::fragment;
        } else if (c != kEof) {
          percent_encode_append(*url_.query_, c,
                                url_.special_ ? EncodeSet::special_query : EncodeSet::query);
        }
        break;

      case State::fragment:
        if (c != kEof) percent_encode_append(*url_.fragment_, c, EncodeSet::fragment);
        break;
    }
    if (pointer_ >= length) break;
  }
  return std::move(url_);
}

std::optional<Url> parse(std::string_view input, const Url* base) {
  auto decoded = detail::utf8_decode_strict(input);
  if (!decoded) return std::nullopt;
  // Strip leading and trailing C0 controls and spaces, then remove every tab and newline.
  std::u32string_view view = *decoded;
  while (!view.empty() && view.front() <= 0x20) view.remove_prefix(1);
  while (!view.empty() && view.back() <= 0x20) view.remove_suffix(1);
  std::u32string cleaned;
  cleaned.reserve(view.size());
  for (char32_t c : view) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  return Parser(cleaned, base).run();
}

std::string Url::href() const {
  std::string out = protocol();
  if (host_kind_ != HostKind::none) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out += ':';
        out += password_;
      }
      out += '@';
    }
    out += host();
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    out += "/.";
  }
  out += pathname();
  if (query_) {
    out += '?';
    out += *query_;
  }
  if (fragment_) {
    out += '#';
    out += *fragment_;
  }
  return out;
}

std::string Url::protocol() const { return scheme_ + ":"; }
std::string Url::username() const { return username_; }
std::string Url::password() const { return password_; }

std::string Url::host() const {
  if (host_kind_ == HostKind::none) return {};
  if (!port_) return host_;
  return host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_kind_ == HostKind::none ? std::string() : host_; }
std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const {
  if (opaque_path_) return path_.empty() ? std::string() : path_[0];
  std::string out;
  for (const auto& segment : path_) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::search() const {
  return query_ && !query_->empty() ? "?" + *query_ : std::string();
}

std::string Url::hash() const {
  return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string();
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL has the origin of the http(s) URL in its path ("file" ones are opaque too).
    const auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
      scheme_ == "ftp") {
    return scheme_ + "://" + host();
  }
  return "null";
}

}  // namespace url
