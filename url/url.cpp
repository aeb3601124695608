// The URL Standard's basic URL parser (without state override: this library has no setters)
// and the URL API's getters. The parser writes the serialized URL as it goes, into the one
// string that the getters then read ranges of.
#include "url/url.h"

#include <charconv>
#include <cstddef>
#include <cstring>

#include "base/utf8.h"
#include "url/host.h"
#include "url/percent_encode.h"

namespace url {

using detail::append_percent_byte;
using detail::encoded_bytes;
using detail::EncodeSet;
using detail::percent_encode_append;

namespace {

// What Parser::at() gives outside the input. Input bytes are read as 0 to 255, so none of them
// equals it.
constexpr int kEof = -1;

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

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_scheme_code_point(int c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}
char ascii_lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c); }

// Bytes that end a run which a state copies or scans in one go: those it encodes or acts on.
constexpr detail::ByteTable kPathStops = detail::with_bytes(encoded_bytes(EncodeSet::path), "/");
// In special URLs a "\" separates segments and ends the authority as "/" does; in other URLs it
// ends neither.
constexpr detail::ByteTable kSpecialPathStops = detail::with_bytes(kPathStops, "\\");
constexpr detail::ByteTable kAuthorityEnds = detail::with_bytes({}, "/?#");
constexpr detail::ByteTable kSpecialAuthorityEnds = detail::with_bytes(kAuthorityEnds, "\\");
// A space is not in the C0 control set, but it stops the run because its encoding depends on the
// byte after it.
constexpr detail::ByteTable kOpaquePathStops =
    detail::with_bytes(encoded_bytes(EncodeSet::c0_control), "?# ");

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// "C:", "C|/x" and "C:?q" match. "C:x" does not, because there the letter and colon only begin a
// longer segment.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Only `a` is folded, so `lower` must already be in lower case.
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

// "file" is special but has no default port, so it gets nullopt like any unknown scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Walks `input_` with `pointer_`, appends normalized text to the Url's href_ and records each
// component's offset as it is reached. The offsets hold only if the components are written in
// order: scheme, authority, host, port, path, query, fragment. `input_` is a view and `base_` a
// plain pointer, so both must outlive run(). run() moves `url_` out, so a Parser serves for one
// parse.
class Parser {
 public:
  Parser(std::string_view input, const Url* base) : input_(input), base_(base) {
    out().reserve(input.size() + (base != nullptr ? base->href_.size() : 0));
  }

  std::optional<Url> run();

 private:
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size()
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : kEof;
  }
  std::string_view from_pointer() const {
    const auto here = static_cast<std::size_t>(pointer_);
    return here <= input_.size() ? input_.substr(here) : std::string_view{};
  }
  // The input from the pointer up to (not including) `end`.
  std::string_view from_pointer_to(std::ptrdiff_t end) const {
    return input_.substr(static_cast<std::size_t>(pointer_),
                         static_cast<std::size_t>(end - pointer_));
  }
  // Moves the pointer over the bytes from it on that `stops` does not hold, copying them out.
  void copy_run(const detail::ByteTable& stops) {
    std::size_t i = static_cast<std::size_t>(pointer_);
    const std::size_t start = i;
    while (i < input_.size() && !stops[static_cast<unsigned char>(input_[i])]) ++i;
    out().append(input_.data() + start, i - start);
    // The pointer is left on the byte that stopped the run, or at the input's length, so callers
    // must read at(pointer_) again.
    pointer_ = static_cast<std::ptrdiff_t>(i);
  }

  std::string& out() { return url_.href_; }
  std::size_t size() const { return url_.href_.size(); }
  std::string_view written() const { return url_.href_; }
  std::string_view scheme() const { return written().substr(0, url_.scheme_end_); }
  bool is_file() const { return scheme() == "file"; }
  bool base_is_file() const {
    return base_ != nullptr && base_->scheme_end_ == 4 && base_->href_.starts_with("file:");
  }
  // Only for 0 <= i < the input's length.
  unsigned char byte_at(std::ptrdiff_t i) const {
    return static_cast<unsigned char>(input_[static_cast<std::size_t>(i)]);
  }
  const detail::ByteTable& authority_ends() const {
    return url_.special_ ? kSpecialAuthorityEnds : kAuthorityEnds;
  }
  bool ends_authority(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\');
  }

  // The scheme and its ":" are written: no host yet.
  void end_scheme() {
    // scheme() reads up to scheme_end_, so this must be set before special_ is worked out. For
    // "http:" the size is 5 and scheme_end_ is 4, the index of the ":".
    url_.scheme_end_ = size() - 1;
    url_.special_ = is_special_scheme(scheme());
    url_.username_end_ = url_.host_start_ = url_.host_end_ = size();
    url_.host_kind_ = HostKind::none;
  }
  void take_base_scheme() {
    out().assign(base_->href_, 0, base_->scheme_end_ + 1);
    end_scheme();
  }
  // "//" and an empty host, which user info and a host may follow.
  void begin_authority() {
    out() += "//";
    url_.username_end_ = url_.host_start_ = url_.host_end_ = size();
    url_.host_kind_ = HostKind::empty;
  }
  // The base's user info, host and port, after the same scheme.
  void copy_base_authority() {
    if (!base_->has_host()) return;
    const std::size_t start = base_->scheme_end_ + 1;
    out().append(base_->href_, start, base_->path_start_ - start);
    // The scheme already written is as long as the base's, so the base's offsets can be taken over
    // unchanged. The copied text runs up to the base's path and so includes any ":port".
    url_.username_end_ = base_->username_end_;
    url_.host_start_ = base_->host_start_;
    url_.host_end_ = base_->host_end_;
    url_.host_kind_ = base_->host_kind_;
    url_.port_ = base_->port_;
  }
  void copy_base_path_and_query() {
    url_.path_start_ = size();
    // query_end() leaves out the base's fragment, which is not inherited. The query offset is
    // recomputed because the path can start at another place here: the "/." that finish() may have
    // put before the base's path is not copied.
    const std::size_t end = base_->query_end();
    out().append(base_->href_, base_->path_start_, end - base_->path_start_);
    if (base_->query_start_ != Url::kNone) {
      url_.query_start_ = base_->query_start_ - base_->path_start_ + url_.path_start_;
    }
  }
  void drop_query() {
    if (url_.query_start_ == Url::kNone) return;
    // Cutting the text here is enough because the query is the last thing written whenever this is
    // called.
    out().resize(url_.query_start_);
    url_.query_start_ = Url::kNone;
  }
  void begin_query() {
    url_.query_start_ = size();
    out() += '?';
  }
  void begin_fragment() {
    url_.fragment_start_ = size();
    out() += '#';
  }
  bool set_host(std::string_view text) {
    // The host must be the last thing written: whatever follows host_start_ is dropped, and
    // host_end_ is then the new size.
    out().resize(url_.host_start_);
    const auto kind = detail::append_host(out(), text, !url_.special_);
    if (!kind) return false;
    url_.host_kind_ = *kind;
    url_.host_end_ = size();
    return true;
  }
  void set_empty_host() {
    out().resize(url_.host_start_);
    url_.host_end_ = url_.host_start_;
    url_.host_kind_ = HostKind::empty;
  }

  // The path is the written text from path_start_ on: "/" and a segment, for each segment.
  void shorten_path() {
    const std::string_view path = written().substr(url_.path_start_);
    if (is_file() && path.size() == 3 && is_normalized_windows_drive_letter(path.substr(1))) {
      return;
    }
    // Removes the last segment with its "/": "/a/b" becomes "/a", and "/a" becomes empty.
    if (!path.empty()) out().resize(url_.path_start_ + path.rfind('/'));
  }
  void open_segment() {
    out() += '/';
    segment_start_ = size();
    segment_open_ = true;
  }
  // The path state at a "/", "?", "#" or the end: keeps, drops or pops the segment just read.
  void close_segment(bool slash) {
    segment_open_ = false;
    const std::string_view segment = written().substr(segment_start_);
    // Each dot form starts with "." or "%", and the longest, "%2e%2e", has 6 characters, so other
    // segments skip the comparisons.
    const bool may_be_dots =
        !segment.empty() && segment.size() <= 6 && (segment[0] == '.' || segment[0] == '%');
    if (may_be_dots && is_double_dot_segment(segment)) {
      // For "/a/b/.." this cuts the path to "/a/b", and shorten_path() then leaves "/a". If a
      // slash follows, the next open_segment() writes the "/". Otherwise no segment follows, and
      // it must be added here to give "/a/".
      out().resize(segment_start_ - 1);
      shorten_path();
      if (!slash) out() += '/';
    } else if (may_be_dots && is_single_dot_segment(segment)) {
      out().resize(segment_start_ - 1);
      if (!slash) out() += '/';
    } else if (segment.size() == 2 && is_ascii_alpha(segment[0]) && segment[1] == '|' &&
               segment_start_ - 1 == url_.path_start_ && is_file()) {
      // Only the first segment of a file URL's path is a drive letter, so "/C|/a" becomes "/C:/a"
      // while "/a/C|" keeps its bar. shorten_path() relies on the ":" form.
      out()[segment_start_ + 1] = ':';
    }
  }

  // A path with a leading empty segment and no host would read as one: "/." keeps it a path.
  void finish() {
    if (url_.has_host() || url_.opaque_path_ ||
        !written().substr(url_.path_start_).starts_with("//")) {
      return;
    }
    out().insert(url_.path_start_, "/.");
    url_.path_start_ += 2;
    if (url_.query_start_ != Url::kNone) url_.query_start_ += 2;
    if (url_.fragment_start_ != Url::kNone) url_.fragment_start_ += 2;
  }

  std::string_view input_;
  const Url* base_;
  Url url_;
  // Signed, because a state steps back by one to have the same position read again, which gives -1
  // at the start of the input.
  std::ptrdiff_t pointer_ = 0;
  std::size_t segment_start_ = 0;  // after the segment's "/"
  // True while a segment is partly written. The path state is entered again after each encoded
  // byte and must not write another "/" then.
  bool segment_open_ = false;
};

std::optional<Url> Parser::run() {
  State state = State::scheme_start;
  const auto length = static_cast<std::ptrdiff_t>(input_.size());

  for (;; ++pointer_) {
    int c = at(pointer_);
    switch (state) {
      case State::scheme_start:
        if (is_ascii_alpha(c)) {
          // The whole run of scheme code points at once; the scheme state sees what ends it.
          std::ptrdiff_t end = pointer_ + 1;
          while (is_scheme_code_point(at(end))) ++end;
          const std::string_view run = from_pointer_to(end);
          out().resize(run.size());
          for (std::size_t i = 0; i < run.size(); ++i) {
            out()[i] = ascii_lower(static_cast<unsigned char>(run[i]));
          }
          // For "HTTP:" this writes "http" and leaves the pointer on the "P", so the next pass
          // sees the ":".
          pointer_ = end - 1;
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --pointer_;
        }
        break;

      case State::scheme:
        if (is_scheme_code_point(c)) {
          out() += ascii_lower(c);
        } else if (c == ':') {
          out() += ':';
          end_scheme();
          if (is_file()) {
            state = State::file;
          } else if (url_.special_ && base_ != nullptr && base_->scheme() == scheme()) {
            state = State::special_relative_or_authority;
          } else if (url_.special_) {
            state = State::special_authority_slashes;
          } else if (at(pointer_ + 1) == '/') {
            state = State::path_or_authority;
            // Skips the first slash. If no second one follows, the path state writes that "/"
            // itself.
            ++pointer_;
          } else {
            url_.opaque_path_ = true;
            url_.path_start_ = size();
            state = State::opaque_path;
          }
        } else {
          // No ":" ended the run, so "foo/bar" has no scheme. The text written so far is dropped,
          // and -1 makes the next pass start again at the first byte.
          out().clear();
          state = State::no_scheme;
          pointer_ = -1;
        }
        break;

      case State::no_scheme:
        // An opaque path has no segments to resolve against, so only a fragment can be applied to
        // it: "#x" on "mailto:a" gives "mailto:a#x".
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return std::nullopt;
        if (base_->opaque_path_) {
          take_base_scheme();
          url_.opaque_path_ = true;
          copy_base_path_and_query();
          begin_fragment();
          state = State::fragment;
        } else if (!base_is_file()) {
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
          url_.path_start_ = size();
          state = State::path;
          --pointer_;
        }
        break;

      case State::relative:
        // base_ is not null here: both states that lead to this one have tested it.
        take_base_scheme();
        if (c == '/' || (url_.special_ && c == '\\')) {
          state = State::relative_slash;
        } else {
          copy_base_authority();
          copy_base_path_and_query();
          if (c == '?') {
            drop_query();
            begin_query();
            state = State::query;
          } else if (c == '#') {
            begin_fragment();
            state = State::fragment;
          } else if (c != kEof) {
            // "c" on the path and query "/a/b?q" drops "?q" and "/b", and the path state then
            // writes "/c", giving "/a/c". At kEof nothing is dropped, so an empty input gives the
            // base without its fragment.
            drop_query();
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
          copy_base_authority();
          url_.path_start_ = size();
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

      case State::authority: {
        // User info runs to the last "@" before the host's end; its first ":" starts the
        // password, and the "@"s and ":"s within it are encoded.
        const detail::ByteTable& ends = authority_ends();
        std::ptrdiff_t end = pointer_;
        std::ptrdiff_t last_at = -1;
        for (; end < length && !ends[byte_at(end)]; ++end) {
          if (byte_at(end) == '@') last_at = end;
        }
        begin_authority();
        if (last_at >= 0) {
          if (end == last_at + 1) return std::nullopt;
          const std::string_view userinfo = from_pointer_to(last_at);
          const std::size_t colon = userinfo.find(':');
          const std::size_t userinfo_start = size();
          percent_encode_append(out(), userinfo.substr(0, colon), EncodeSet::userinfo);
          url_.username_end_ = size();
          // An empty password loses its ":", and if nothing at all was written the "@" goes too:
          // "u:@h" becomes "u@h" and ":@h" becomes "h". With "a@b:c@h" the user info is "a@b:c",
          // written as "a%40b:c@".
          if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
            out() += ':';
            percent_encode_append(out(), userinfo.substr(colon + 1), EncodeSet::userinfo);
          }
          if (size() != userinfo_start) out() += '@';
          // password() counts on the "@" being the byte just before host_start_.
          url_.host_start_ = url_.host_end_ = size();
          pointer_ = last_at;
        } else {
          --pointer_;
        }
        state = State::host;
        break;
      }

      case State::host: {
        const detail::ByteTable& ends = authority_ends();
        std::ptrdiff_t end = pointer_;
        // A ":" within brackets belongs to the address: in "[::1]:81" the text is "[::1]" and only
        // the ":" after it starts the port.
        bool inside_brackets = false;
        for (; end < length && !ends[byte_at(end)]; ++end) {
          const unsigned char b = byte_at(end);
          if (b == ':' && !inside_brackets) break;
          if (b == '[') inside_brackets = true;
          if (b == ']') inside_brackets = false;
        }
        const std::string_view text = from_pointer_to(end);
        if (at(end) == ':') {
          // A port needs a host before it, even in a URL that is not special.
          if (text.empty() || !set_host(text)) return std::nullopt;
          state = State::port;
          pointer_ = end;
        } else {
          if (url_.special_ && text.empty()) return std::nullopt;
          if (!set_host(text)) return std::nullopt;
          state = State::path_start;
          pointer_ = end - 1;
        }
        break;
      }

      case State::port: {
        std::ptrdiff_t end = pointer_;
        std::uint32_t port = 0;
        for (; is_ascii_digit(at(end)); ++end) {
          port = port * 10 + static_cast<std::uint32_t>(at(end) - '0');
          // Testing after every digit keeps `port` from overflowing, however many digits come.
          // Leading zeros add nothing, so "0081" is written as "81".
          if (port > 65535) return std::nullopt;
        }
        if (!ends_authority(at(end))) return std::nullopt;
        if (end > pointer_) {
          const auto value = static_cast<std::uint16_t>(port);
          if (default_port(scheme()) == value) {
            url_.port_.reset();
          } else {
            url_.port_ = value;
            char digits[8];
            const auto printed = std::to_chars(digits, digits + sizeof digits, port);
            out() += ':';
            out().append(digits, printed.ptr);
          }
        }
        state = State::path_start;
        pointer_ = end - 1;
        break;
      }

      case State::file:
        // Reached from the scheme state with "file:" written, or from no_scheme with nothing
        // written; assigning makes both cases alike.
        out().assign("file:");
        end_scheme();
        if (c == '/' || c == '\\') {
          begin_authority();
          state = State::file_slash;
        } else if (base_is_file()) {
          copy_base_authority();
          copy_base_path_and_query();
          if (c == '?') {
            drop_query();
            begin_query();
            state = State::query;
          } else if (c == '#') {
            begin_fragment();
            state = State::fragment;
          } else if (c != kEof) {
            drop_query();
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path();
            } else {
              out().resize(url_.path_start_);
            }
            state = State::path;
            --pointer_;
          }
        } else {
          begin_authority();
          url_.path_start_ = size();
          state = State::path;
          --pointer_;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base_is_file()) {
            out().resize(url_.host_start_);
            out().append(base_->href_, base_->host_start_, base_->host_end_ - base_->host_start_);
            url_.host_end_ = size();
            url_.host_kind_ = base_->host_kind_;
            const std::string_view base_path =
                std::string_view(base_->href_)
                    .substr(base_->path_start_, base_->path_end() - base_->path_start_);
            url_.path_start_ = size();
            if (!starts_with_windows_drive_letter(from_pointer()) && base_path.size() >= 3 &&
                is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
                (base_path.size() == 3 || base_path[3] == '/')) {
              out().append(base_path.substr(0, 3));
            }
          } else {
            url_.path_start_ = size();
          }
          state = State::path;
          --pointer_;
        }
        break;

      case State::file_host: {
        std::ptrdiff_t end = pointer_;
        // A ":" does not end the run and no port is split off, so that "C:" stays whole for the
        // drive letter test.
        for (int b = at(end); b != kEof && b != '/' && b != '\\' && b != '?' && b != '#';
             b = at(++end)) {
        }
        const std::string_view text = from_pointer_to(end);
        pointer_ = end - 1;
        if (is_windows_drive_letter(text)) {
          // The Windows drive letter quirk: the text becomes the first path segment.
          url_.path_start_ = size();
          // The segment is left open, so the path state goes on with it and close_segment() can
          // turn "C|" into "C:".
          open_segment();
          out() += text;
          state = State::path;
        } else {
          if (!text.empty()) {
            if (!set_host(text)) return std::nullopt;
            if (written().substr(url_.host_start_) == "localhost") set_empty_host();
          }
          state = State::path_start;
        }
        break;
      }

      case State::path_start:
        url_.path_start_ = size();
        if (url_.special_) {
          state = State::path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
          begin_query();
          state = State::query;
        } else if (c == '#') {
          begin_fragment();
          state = State::fragment;
        } else if (c != kEof) {
          state = State::path;
          if (c != '/') --pointer_;
        }
        break;

      case State::path: {
        // One pass copies a run and handles the byte that stopped it. A slash closes the segment,
        // and the next pass opens another, so "/a/" ends with an empty segment that keeps the
        // final "/".
        if (!segment_open_) open_segment();
        copy_run(url_.special_ ? kSpecialPathStops : kPathStops);
        c = at(pointer_);
        const bool slash = c == '/' || (url_.special_ && c == '\\');
        if (slash || c == kEof || c == '?' || c == '#') {
          close_segment(slash);
          if (c == '?') {
            begin_query();
            state = State::query;
          } else if (c == '#') {
            begin_fragment();
            state = State::fragment;
          }
        } else if (encoded_bytes(EncodeSet::path)[static_cast<unsigned>(c)]) {
          append_percent_byte(out(), static_cast<unsigned char>(c));
        } else {
          out() += static_cast<char>(c);  // "\" in a path that is not special
        }
        break;
      }

      case State::opaque_path:
        copy_run(kOpaquePathStops);
        c = at(pointer_);
        if (c == '?') {
          begin_query();
          state = State::query;
        } else if (c == '#') {
          begin_fragment();
          state = State::fragment;
        } else if (c == ' ') {
          // A space just before the query or fragment is encoded, so that serializing and
          // parsing again keeps it.
          const int next = at(pointer_ + 1);
          // Of several spaces before a "?" or "#" only the last is encoded: two spaces and "?"
          // become " %20?".
          out() += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          append_percent_byte(out(), static_cast<unsigned char>(c));
        }
        break;

      case State::query:
        // The special set also encodes "'", so the same query text can serialize differently in a
        // URL that is not special.
        copy_run(encoded_bytes(url_.special_ ? EncodeSet::special_query : EncodeSet::query));
        c = at(pointer_);
        if (c == '#') {
          begin_fragment();
          state = State::fragment;
        } else if (c != kEof) {
          append_percent_byte(out(), static_cast<unsigned char>(c));
        }
        break;

      case State::fragment:
        copy_run(encoded_bytes(EncodeSet::fragment));
        c = at(pointer_);
        if (c != kEof) append_percent_byte(out(), static_cast<unsigned char>(c));
        break;
    }
    if (pointer_ >= length) break;
  }
  // Must come last, since it shifts offsets that are recorded while parsing.
  finish();
  return std::move(url_);
}

namespace {

bool is_tab_or_newline(char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; }

bool has_tab_or_newline(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    // Eight bytes at a time: only a word with a byte below 0x10 can hold one.
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    // Subtracting 0x10 sets the top bit of a byte below 0x10: 0x09 gives 0xF9, while "a" (0x61)
    // gives 0x51. `~word` rules out bytes that had the top bit already. A hit may be another
    // control byte, so the eight bytes are then checked one by one.
    if (((word - kOnes * 0x10) & ~word & (kOnes * 0x80)) == 0) continue;
    for (std::size_t k = i; k < i + 8; ++k) {
      if (is_tab_or_newline(text[k])) return true;
    }
  }
  for (; i < text.size(); ++i) {
    if (is_tab_or_newline(text[i])) return true;
  }
  return false;
}

}  // namespace

std::optional<Url> parse(std::string_view input, const Url* base) {
  // The percent-encoding further on works byte by byte and expects valid UTF-8, so this is checked
  // before anything else.
  if (!ostel::base::is_valid_utf8(input)) return std::nullopt;
  // Strip leading and trailing C0 controls and spaces, then remove every tab and newline.
  auto is_c0_or_space = [](char ch) { return static_cast<unsigned char>(ch) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  // The copy is made only when there is something to remove. The Parser views `cleaned`, which
  // lives until run() has returned a Url with its own text.
  if (!has_tab_or_newline(input)) return Parser(input, base).run();
  std::string cleaned;
  cleaned.reserve(input.size());
  for (char ch : input) {
    if (!is_tab_or_newline(ch)) cleaned.push_back(ch);
  }
  return Parser(cleaned, base).run();
}

// Without a fragment the query runs to the end of the text. path_end() falls back on this when
// there is no query either.
std::size_t Url::query_end() const {
  return fragment_start_ != kNone ? fragment_start_ : href_.size();
}

std::size_t Url::path_end() const { return query_start_ != kNone ? query_start_ : query_end(); }

std::string Url::href() const { return href_; }
std::string Url::protocol() const { return href_.substr(0, scheme_end_ + 1); }

std::string Url::username() const {
  // After "://" when there is a host.
  return has_host() ? std::string(part(scheme_end_ + 3, username_end_)) : std::string();
}

std::string Url::password() const {
  // Without user info username_end_ equals host_start_. With a username alone the byte at
  // username_end_ is "@", not ":".
  if (username_end_ >= host_start_ || href_[username_end_] != ':') return {};
  return std::string(part(username_end_ + 1, host_start_ - 1));
}

std::string Url::host() const {
  // With a host, the path starts right after the port.
  return has_host() ? std::string(part(host_start_, path_start_)) : std::string();
}

// Leaves out the port, which host() includes. Without a host both offsets are equal and the result
// is empty.
std::string Url::hostname() const { return std::string(part(host_start_, host_end_)); }
std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }
std::string Url::pathname() const { return std::string(part(path_start_, path_end())); }

std::string Url::search() const {
  // A lone "?" counts as empty here, while query() tells it apart: it gives an empty string for
  // "?" and nullopt for no query. hash() and fragment() differ in the same way.
  if (query_start_ == kNone || query_end() - query_start_ == 1) return {};
  return std::string(part(query_start_, query_end()));
}

std::string Url::hash() const {
  const auto end = href_.size();
  if (fragment_start_ == kNone || end - fragment_start_ == 1) return {};
  return std::string(part(fragment_start_, end));
}

std::optional<std::string> Url::query() const {
  if (query_start_ == kNone) return std::nullopt;
  return std::string(part(query_start_ + 1, query_end()));
}

std::optional<std::string> Url::fragment() const {
  if (fragment_start_ == kNone) return std::nullopt;
  return std::string(part(fragment_start_ + 1, href_.size()));
}

std::string Url::origin() const {
  const std::string_view scheme = part(0, scheme_end_);
  if (scheme == "blob") {
    // A blob URL has the origin of the http(s) URL in its path ("file" ones are opaque too).
    const auto inner = parse(pathname());
    if (inner) {
      const std::string_view inner_scheme = inner->part(0, inner->scheme_end_);
      if (inner_scheme == "http" || inner_scheme == "https") return inner->origin();
    }
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
      scheme == "ftp") {
    return href_.substr(0, scheme_end_ + 3) + host();  // scheme "://" host
  }
  return "null";
}

}  // namespace url
