#include "shared-signin/src/signed_out_marker.h"

#include "base/utf8.h"
#include "base/white_space.h"
#include "shared-signin/src/checked_dir.h"
#include "shared-signin/src/file_util.h"
#include "shared-signin/src/now_millis.h"

#include <charconv>
#include <mutex>
#include <string>

namespace ostel::signin {

int64_t parse_signed_out_at(std::string_view content) {
  if (!base::is_valid_utf8(content)) {
    return 0;
  }
  std::string_view text = base::trim_white_space(content);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // from_chars takes no "+" and must not take "+-5" either.
    if (!text.empty() && text.front() == '-') {
      return 0;
    }
  }
  if (text.empty()) {
    return 0;
  }
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value, 10);
  if (error != std::errc() || ptr != end) {
    return 0;
  }
  return value;
}

namespace {

// A marker is one number and a line feed; anything longer is not one.
constexpr size_t max_marker_bytes = 256;

std::mutex refusal_log_mutex;
std::string last_refusal_logged;  // directory and reason; empty after a usable directory

int64_t read_signed_out_at(const CheckedDir& dir) {
  const auto content = read_small_regular_file_at(dir.fd(), kSignedOutMarkerName, max_marker_bytes);
  return content ? parse_signed_out_at(*content) : 0;
}

// The watch reads the marker every 1.5 s: a directory that stays unusable is logged once,
// and again only when the reason changes.
void log_refused_dir_once(const std::filesystem::path& dir, const DirRefusal& refused) {
  const std::string key = dir.string() + '\n' + refused.reason;
  {
    std::lock_guard<std::mutex> lock(refusal_log_mutex);
    if (key == last_refusal_logged) return;
    last_refusal_logged = key;
  }
  log_refused_dir(dir, refused);
}

}  // namespace

int64_t read_signed_out_at(const std::filesystem::path& dir) {
  auto opened = open_checked_dir(dir, IfMissing::refuse);
  if (!opened) {
    if (!opened.error().missing) log_refused_dir_once(dir, opened.error());
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(refusal_log_mutex);
    last_refusal_logged.clear();
  }
  return read_signed_out_at(opened.value());
}

int64_t next_signed_out_at(int64_t previous, int64_t now) {
  // Two's-complement wrap, as the other apps compute it.
  const auto after = static_cast<int64_t>(static_cast<uint64_t>(previous) + 1u);
  return after > now ? after : now;
}

void advance_signed_out_at(const std::filesystem::path& dir) {
  auto opened = open_checked_dir(dir, IfMissing::create);
  if (!opened) {
    log_refused_dir(dir, opened.error());
    return;
  }
  const int64_t now = now_millis();
  const int64_t stamp = next_signed_out_at(read_signed_out_at(opened.value()), now);
  (void)replace_file_at(opened.value().fd(), kSignedOutMarkerName, std::to_string(stamp) + "\n",
                        0666);
}

}  // namespace ostel::signin
