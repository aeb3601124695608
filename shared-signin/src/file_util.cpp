#include "shared-signin/src/file_util.h"

#include "shared-signin/src/os_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ostel::signin {

namespace {

bool is_existing_directory(const std::filesystem::path& dir) {
  struct stat info {};
  return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<std::string> create_dir_all(const std::filesystem::path& dir) {
  if (dir.empty() || ::mkdir(dir.c_str(), 0777) == 0) {
    return std::nullopt;
  }
  int error = errno;
  if (error == ENOENT) {
    const std::filesystem::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
      if (auto parent_error = create_dir_all(parent)) {
        return parent_error;
      }
      if (::mkdir(dir.c_str(), 0777) == 0) {
        return std::nullopt;
      }
      error = errno;
    }
  }
  // Existing already, or made by another process meanwhile.
  if (is_existing_directory(dir)) {
    return std::nullopt;
  }
  return os_error_text(error);
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace ostel::signin
