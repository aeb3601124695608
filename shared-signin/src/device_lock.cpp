#include "shared-signin/src/device_lock.h"

#include "shared-signin/src/file_util.h"
#include "shared-signin/src/os_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace ostel::signin {

namespace {

constexpr auto poll_interval = std::chrono::milliseconds(40);
constexpr time_t abandoned_after_seconds = 20;
// Removing abandoned files costs no sleep, but this many in a row without a poll means
// something keeps putting old files back; then the wait decides.
constexpr int max_removals_between_polls = 8;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

timespec wall_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Every removal of the lock file by this process and by the other users of this code
// (testing that the file is still the one meant, then unlinking it) holds an advisory lock
// on the sign-in directory, so the test and the unlink are one step among them: without
// it, a waiter could unlink the file another waiter had just created in place of the
// abandoned one, and both would hold the lock. Creating the lock file needs no such lock.
class RemovalGuard {
 public:
  explicit RemovalGuard(const std::filesystem::path& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~RemovalGuard() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the advisory lock
  }
  RemovalGuard(const RemovalGuard&) = delete;
  RemovalGuard& operator=(const RemovalGuard&) = delete;

 private:
  int fd_;
};

enum class Removal { removed, kept };

// Removes the lock file as abandoned, but only while it is still the file that was tested:
// a file that another waiter has just created in its place is left alone.
Removal remove_if_same(const std::filesystem::path& dir, const std::string& path,
                       const struct stat& tested) {
  RemovalGuard guard(dir);
  struct stat current {};
  if (::stat(path.c_str(), &current) != 0) {
    // Gone already: someone else removed it, so the next attempt may succeed.
    return errno == ENOENT ? Removal::removed : Removal::kept;
  }
  if (!same_file(current, tested)) {
    return Removal::removed;  // replaced: try again at once; it is tested afresh
  }
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
    return Removal::removed;
  }
  return Removal::kept;
}

}  // namespace

DeviceLock::DeviceLock(std::filesystem::path path, dev_t device, ino_t inode, timespec modified)
    : path_(std::move(path)), held_(true), device_(device), inode_(inode), modified_(modified) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      held_(other.held_),
      device_(other.device_),
      inode_(other.inode_),
      modified_(other.modified_) {
  other.held_ = false;
}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release_device_lock(*this);
    path_ = std::move(other.path_);
    held_ = other.held_;
    device_ = other.device_;
    inode_ = other.inode_;
    modified_ = other.modified_;
    other.held_ = false;
  }
  return *this;
}

DeviceLock::~DeviceLock() { release_device_lock(*this); }

bool lock_is_abandoned(const timespec& now, const timespec& modified) {
  if (now.tv_sec < modified.tv_sec ||
      (now.tv_sec == modified.tv_sec && now.tv_nsec < modified.tv_nsec)) {
    return false;
  }
  time_t seconds = now.tv_sec - modified.tv_sec;
  long nanoseconds = now.tv_nsec - modified.tv_nsec;
  if (nanoseconds < 0) {
    seconds -= 1;
    nanoseconds += 1000000000L;
  }
  return seconds > abandoned_after_seconds ||
         (seconds == abandoned_after_seconds && nanoseconds > 0);
}

Result<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path& dir,
                                                    std::chrono::milliseconds wait) {
  if (auto error = create_dir_all(dir)) {
    return failure(LockFailure{LockFailure::Kind::failed, *error});
  }
  (void)::chmod(dir.c_str(), 0700);
  const std::filesystem::path lock_path = dir / device_lock_name;
  const std::string path = lock_path.string();
  const auto t0 = std::chrono::steady_clock::now();
  int removals = 0;
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      const std::string line = std::to_string(::getpid()) + "\n";
      (void)!::write(fd, line.data(), line.size());
      struct stat created {};
      const bool known = ::fstat(fd, &created) == 0;
      ::close(fd);
      if (!known) {
        created = {};
      }
      return DeviceLock(lock_path, created.st_dev, created.st_ino, created.st_mtim);
    }
    const int error = errno;
    if (error != EEXIST) {
      return failure(LockFailure{LockFailure::Kind::failed, os_error_text(error)});
    }
    struct stat tested {};
    if (::stat(path.c_str(), &tested) == 0 && lock_is_abandoned(wall_now(), tested.st_mtim) &&
        removals < max_removals_between_polls) {
      if (remove_if_same(dir, path, tested) == Removal::removed) {
        ++removals;
        continue;  // no sleep and no time test after an abandoned file went
      }
    }
    if (std::chrono::steady_clock::now() - t0 >= wait) {
      return failure(LockFailure{LockFailure::Kind::timed_out, {}});
    }
    std::this_thread::sleep_for(poll_interval);
    removals = 0;
  }
}

void release_device_lock(DeviceLock& lock) {
  if (!lock.held_) {
    return;
  }
  lock.held_ = false;
  RemovalGuard guard(lock.path_.parent_path());
  struct stat current {};
  const std::string path = lock.path_.string();
  if (::stat(path.c_str(), &current) != 0) {
    return;
  }
  const bool identity_known = lock.device_ != 0 || lock.inode_ != 0;
  // Our holding may have been broken as abandoned; then the file is someone else's.
  if (identity_known && (current.st_dev != lock.device_ || current.st_ino != lock.inode_ ||
                         current.st_mtim.tv_sec != lock.modified_.tv_sec ||
                         current.st_mtim.tv_nsec != lock.modified_.tv_nsec)) {
    return;
  }
  (void)::unlink(path.c_str());
}

}  // namespace ostel::signin
