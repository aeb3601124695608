#include "shared-signin/src/signed_out_marker.h"

#include "shared-signin/src/file_util.h"
#include "shared-signin/src/now_millis.h"
#include "shared-signin/src/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace ostel::signin {

int64_t parse_signed_out_at(std::string_view content) {
  if (!is_valid_utf8(content)) {
    return 0;
  }
  std::string_view text = trim_unicode_white_space(content);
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

int64_t read_signed_out_at(const std::filesystem::path& dir) {
  const auto content = read_whole_file(dir / signed_out_marker_name);
  return content ? parse_signed_out_at(*content) : 0;
}

int64_t next_signed_out_at(int64_t previous, int64_t now) {
  // Two's-complement wrap, as the other apps compute it.
  const auto after = static_cast<int64_t>(static_cast<uint64_t>(previous) + 1u);
  return after > now ? after : now;
}

void advance_signed_out_at(const std::filesystem::path& dir) {
  (void)create_dir_all(dir);
  const int64_t now = now_millis();
  const int64_t stamp = next_signed_out_at(read_signed_out_at(dir), now);
  const std::string line = std::to_string(stamp) + "\n";
  const std::string path = (dir / signed_out_marker_name).string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return;
  }
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    written += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace ostel::signin
