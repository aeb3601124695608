/*
 * Creates missing directories, reads files whole and replaces them by rename, using plain POSIX
 * calls. Failures come back as values: for directory creation an empty optional means success,
 * while for the readers it means failure. The two functions that take a directory descriptor
 * resolve the name against it and leave it open for the caller. The only state shared between
 * calls is the atomic counter that goes into temporary names.
 */
#include "shared-signin/src/file_util.h"

#include "base/os_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace ostel::signin {

namespace {

bool is_existing_directory(const std::filesystem::path& dir) {
  struct stat info {};
  return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Tries dir itself first and climbs only on ENOENT. With only a present, a/b/c fails, the
// recursive call makes a/b, and a/b/c is tried again. An empty path counts as success.
std::optional<std::string> create_one(const std::filesystem::path& dir, mode_t mode) {
  if (dir.empty() || ::mkdir(dir.c_str(), mode) == 0) {
    return std::nullopt;
  }
  int error = errno;
  if (error == ENOENT) {
    const std::filesystem::path parent = dir.parent_path();
    // The root is its own parent and a one-part relative path has an empty one; either ends the
    // recursion.
    if (!parent.empty() && parent != dir) {
      if (auto parent_error = create_one(parent, 0777)) {
        return parent_error;
      }
      if (::mkdir(dir.c_str(), mode) == 0) {
        return std::nullopt;
      }
      error = errno;
    }
  }
  // Existing already, or made by another process meanwhile.
  if (is_existing_directory(dir)) {
    return std::nullopt;
  }
  return base::os_error_text(error);
}

bool write_all(int fd, std::string_view content) {
  size_t written = 0;
  while (written < content.size()) {
    // A write may take fewer bytes than asked: after 3000 of 5000, the next round asks for 2000
    // from offset 3000.
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> create_dir_all(const std::filesystem::path& dir, mode_t mode) {
  return create_one(dir, mode);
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

std::optional<std::string> read_small_regular_file_at(int dir_fd, const char* name,
                                                      size_t max_bytes) {
  // O_NONBLOCK: a FIFO in the file's place must not hold the reader until a writer comes.
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return std::nullopt;
  }
  std::optional<std::string> content;
  struct stat info {};
  // Tested on the open descriptor, so the file checked is the one read even if the name is
  // replaced meanwhile.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // One byte more than allowed tells a file that is too long.
    std::string bytes(max_bytes + 1, '\0');
    size_t got = 0;
    bool failed = false;
    // With max_bytes 10 the buffer holds 11: a 10-byte file stops at got 10 and passes, a longer
    // one reaches 11 and is refused.
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        failed = true;
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (!failed && got <= max_bytes) {
      bytes.resize(got);
      content = std::move(bytes);
    }
  }
  ::close(fd);
  return content;
}

bool replace_file_at(int dir_fd, const char* name, std::string_view content, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  // Unique among the processes and threads that write here; O_EXCL never writes into a
  // leftover of a crashed writer.
  // Built by appends: GCC 12 takes `"." + std::string(...)` for an overlapping copy
  // (-Werror=restrict) at -O2.
  std::string temporary(".");
  // Name "x" in process 42 at count 0 gives ".x.42.0.tmp".
  temporary.append(name).append(".").append(std::to_string(::getpid()));
  temporary.append(".").append(std::to_string(counter.fetch_add(1))).append(".tmp");
  const int fd = ::openat(dir_fd, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    return false;
  }
  const bool written = write_all(fd, content);
  // Closing can report a late write error, so its result must be known before the rename replaces
  // the old file.
  const bool closed = ::close(fd) == 0;
  if (written && closed && ::renameat(dir_fd, temporary.c_str(), dir_fd, name) == 0) {
    return true;
  }
  (void)::unlinkat(dir_fd, temporary.c_str(), 0);
  return false;
}

}  // namespace ostel::signin
