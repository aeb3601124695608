/*
 * Opens a directory once and then judges the open descriptor, so the checks hold for the very
 * directory that is used later. open_checked_dir tidies the path, creates the directory if asked,
 * opens it and tests owner and mode. The descriptor lives in a move-only CheckedDir that closes
 * it, and each refusal carries a reason that log_refused_dir can write out.
 */
#include "shared-signin/src/checked_dir.h"

#include "base/os_error.h"
#include "shared-signin/src/file_util.h"
#include "shared-signin/src/signin_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ostel::signin {

namespace {

// A trailing slash would make the kernel follow a symbolic link in the last component.
std::string without_trailing_slashes(const std::filesystem::path& dir) {
  // "/a/b//" becomes "/a/b", while "/" keeps its one slash.
  std::string text = dir.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool is_symbolic_link(const std::string& path) {
  struct stat info {};
  // lstat looks at the link itself, where stat would report on its target.
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The link test comes first because opening a link with these flags can fail with ENOTDIR, which
// would otherwise count as missing.
DirRefusal refusal(const std::string& path, std::string os_text, bool missing = false) {
  if (is_symbolic_link(path)) return {false, "it is a symbolic link"};
  return {missing, std::move(os_text)};
}

}  // namespace

CheckedDir& CheckedDir::operator=(CheckedDir&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the new one replaces it, and other is left at -1
    // so that its destructor closes nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

CheckedDir::~CheckedDir() {
  if (fd_ >= 0) ::close(fd_);
}

base::Result<CheckedDir, DirRefusal> open_checked_dir(const std::filesystem::path& dir,
                                                      IfMissing if_missing) {
  const std::string path = without_trailing_slashes(dir);
  if (if_missing == IfMissing::create) {
    if (auto error = create_dir_all(path, 0700)) {
      return base::failure(refusal(path, *error));
    }
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Kept at once, because later calls may overwrite errno.
    const int error = errno;
    // Nothing there, or a file on the way to it: no directory to refuse.
    return base::failure(
        refusal(path, base::os_error_text(error), error == ENOENT || error == ENOTDIR));
  }
  // From here on every return closes the descriptor, except the last, which moves it to the
  // caller.
  CheckedDir opened(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return base::failure(DirRefusal{false, base::os_error_text(errno)});
  }
  if (info.st_uid != ::geteuid()) {
    return base::failure(DirRefusal{false, "it belongs to user " + std::to_string(info.st_uid)});
  }
  // Mode 0755 passes, 0775 is refused.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return base::failure(DirRefusal{false, "group or others may write to it"});
  }
  return opened;
}

void log_refused_dir(const std::filesystem::path& dir, const DirRefusal& refused) {
  signin_log("sign-in directory " + dir.string() + " not used: " + refused.reason);
}

}  // namespace ostel::signin
