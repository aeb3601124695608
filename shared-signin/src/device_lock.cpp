#include "shared-signin/src/device_lock.h"

#include "base/os_error.h"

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

bool is_file(const struct stat& a, dev_t device, ino_t inode, const timespec& modified) {
  return a.st_dev == device && a.st_ino == inode && a.st_mtim.tv_sec == modified.tv_sec &&
         a.st_mtim.tv_nsec == modified.tv_nsec;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return is_file(a, b.st_dev, b.st_ino, b.st_mtim);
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
// It is only ever tried without blocking, so whoever holds it, for however long, cannot
// stretch the wait.
class RemovalGuard {
 public:
  explicit RemovalGuard(int dir_fd) : fd_(dir_fd) { taken_ = try_take(); }
  ~RemovalGuard() {
    if (taken_) (void)::flock(fd_, LOCK_UN);
  }
  RemovalGuard(const RemovalGuard&) = delete;
  RemovalGuard& operator=(const RemovalGuard&) = delete;

  bool taken() const { return taken_; }
  // Tries again until `until`, a few milliseconds apart.
  bool retry_until(std::chrono::steady_clock::time_point until) {
    while (!taken_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      taken_ = try_take();
    }
    return taken_;
  }

 private:
  bool try_take() {
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EINTR) return false;
    }
  }

  int fd_;
  bool taken_ = false;
};

bool stat_lock_file(int dir_fd, struct stat& info) {
  return ::fstatat(dir_fd, kDeviceLockName, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

enum class Removal { removed, kept };

// Removes the lock file as abandoned, but only while it is still the file that was tested:
// a file that another waiter has just created in its place is left alone. Kept, too, while
// another removal holds the guard: the caller's poll comes back to it.
Removal remove_if_same(int dir_fd, const struct stat& tested) {
  RemovalGuard guard(dir_fd);
  if (!guard.taken()) {
    return Removal::kept;
  }
  struct stat current {};
  if (!stat_lock_file(dir_fd, current)) {
    // Gone already: someone else removed it, so the next attempt may succeed.
    return errno == ENOENT ? Removal::removed : Removal::kept;
  }
  if (!same_file(current, tested)) {
    return Removal::removed;  // replaced: try again at once; it is tested afresh
  }
  if (::unlinkat(dir_fd, kDeviceLockName, 0) == 0 || errno == ENOENT) {
    return Removal::removed;
  }
  return Removal::kept;
}

}  // namespace

DeviceLock::DeviceLock(CheckedDir dir, std::filesystem::path path, dev_t device, ino_t inode,
                       timespec modified)
    : dir_(std::move(dir)),
      path_(std::move(path)),
      held_(true),
      device_(device),
      inode_(inode),
      modified_(modified) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : dir_(std::move(other.dir_)),
      path_(std::move(other.path_)),
      held_(other.held_),
      device_(other.device_),
      inode_(other.inode_),
      modified_(other.modified_) {
  other.held_ = false;
}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release_device_lock(*this);
    dir_ = std::move(other.dir_);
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

base::Result<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path& dir,
                                                          std::chrono::milliseconds wait) {
  auto opened = open_checked_dir(dir, IfMissing::create);
  if (!opened) {
    log_refused_dir(dir, opened.error());
    return base::failure(LockFailure{LockFailure::Kind::failed, opened.error().reason});
  }
  CheckedDir checked = std::move(opened.value());
  const int dir_fd = checked.fd();
  (void)::fchmod(dir_fd, 0700);
  const auto t0 = std::chrono::steady_clock::now();
  int removals = 0;
  for (;;) {
    const int fd = ::openat(dir_fd, kDeviceLockName,
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      const std::string line = std::to_string(::getpid()) + "\n";
      (void)!::write(fd, line.data(), line.size());
      struct stat created {};
      const bool known = ::fstat(fd, &created) == 0;
      ::close(fd);
      if (!known) {
        created = {};
      }
      return DeviceLock(std::move(checked), dir / kDeviceLockName, created.st_dev, created.st_ino,
                        created.st_mtim);
    }
    const int error = errno;
    if (error != EEXIST) {
      return base::failure(LockFailure{LockFailure::Kind::failed, base::os_error_text(error)});
    }
    struct stat tested {};
    if (stat_lock_file(dir_fd, tested) && lock_is_abandoned(wall_now(), tested.st_mtim) &&
        removals < max_removals_between_polls) {
      if (remove_if_same(dir_fd, tested) == Removal::removed) {
        ++removals;
        continue;  // no sleep and no time test after an abandoned file went
      }
    }
    if (std::chrono::steady_clock::now() - t0 >= wait) {
      return base::failure(LockFailure{LockFailure::Kind::timed_out, {}});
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
  const CheckedDir dir = std::move(lock.dir_);  // closed on the way out
  const int dir_fd = dir.fd();
  // A removal in progress ends within microseconds; one that does not is no reason to keep
  // the file: it is then removed after the identity test alone.
  RemovalGuard guard(dir_fd);
  guard.retry_until(std::chrono::steady_clock::now() + poll_interval);
  struct stat current {};
  if (!stat_lock_file(dir_fd, current)) {
    return;
  }
  const bool identity_known = lock.device_ != 0 || lock.inode_ != 0;
  // Our holding may have been broken as abandoned; then the file is someone else's.
  if (identity_known && !is_file(current, lock.device_, lock.inode_, lock.modified_)) {
    return;
  }
  (void)::unlinkat(dir_fd, kDeviceLockName, 0);
}

}  // namespace ostel::signin
