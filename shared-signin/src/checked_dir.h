// The sign-in directory opened for use: a real directory of this user that no one else may
// write to. Every sign-in file is reached through it, so a path swapped or a directory
// planted by another user is never used.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace ostel::signin {

class CheckedDir {
 public:
  explicit CheckedDir(int fd) : fd_(fd) {}
  CheckedDir(CheckedDir&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  CheckedDir& operator=(CheckedDir&& other) noexcept;
  CheckedDir(const CheckedDir&) = delete;
  CheckedDir& operator=(const CheckedDir&) = delete;
  ~CheckedDir();

  int fd() const { return fd_; }

 private:
  int fd_;
};

struct DirRefusal {
  bool missing = false;  // no directory at the path (only when it is not created)
  std::string reason;    // why it cannot be used, for the log and the lock's failure text
};

enum class IfMissing { create, refuse };

// Opens dir, creating it (mode 0700, missing parents as the umask allows) when asked, and
// accepts it only when it is not a symbolic link, is a directory, belongs to this user and
// is not writable by group or others.
base::Result<CheckedDir, DirRefusal> open_checked_dir(const std::filesystem::path& dir,
                                                      IfMissing if_missing);

// The log line of a directory that was refused.
void log_refused_dir(const std::filesystem::path& dir, const DirRefusal& refusal);

}  // namespace ostel::signin
