// `device.lock`: the cross-process lock around every change of the shared record.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <variant>

#include "base/result.h"
#include "shared-signin/src/checked_dir.h"

namespace ostel::signin {

inline constexpr const char* kDeviceLockName = "device.lock";

struct LockFailure {
  enum class Kind { timed_out, failed };
  Kind kind;
  std::string text;  // the OS error text for failed; empty for timed_out
};

// The held lock; released, and its file removed, when it goes out of scope.
class DeviceLock {
 public:
  DeviceLock(CheckedDir dir, std::filesystem::path path, dev_t device, ino_t inode,
             timespec modified);
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  const std::filesystem::path& path() const { return path_; }
  bool held() const { return held_; }

 private:
  friend void release_device_lock(DeviceLock& lock);

  CheckedDir dir_;  // the directory the file was made in, for its removal
  std::filesystem::path path_;
  bool held_ = false;
  // Identity of the file this holder created, so that release leaves another's file alone.
  dev_t device_ = 0;
  ino_t inode_ = 0;
  timespec modified_{};
};

// True when a lock file modified at `modified` is abandoned at wall time `now`: more than
// 20 s old. A modification time in the future is never abandoned.
bool lock_is_abandoned(const timespec& now, const timespec& modified);

// Takes the lock in dir, waiting at most about `wait`. A directory that cannot be used is
// logged and fails at once.
base::Result<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path& dir,
                                                          std::chrono::milliseconds wait);

// Removes the lock file if this holder still holds it; does nothing the second time.
void release_device_lock(DeviceLock& lock);

}  // namespace ostel::signin
