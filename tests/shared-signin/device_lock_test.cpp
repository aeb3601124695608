// The device lock across real processes, and its file rules.
#include "shared-signin/src/device_lock.h"

#include "shared-signin/src/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#ifndef LOCK_WORKER
#error "LOCK_WORKER must be the path of the lock_worker helper"
#endif

namespace ostel::signin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Gives each test its own directory under /tmp, plus helpers to plant a lock file of a chosen age
// and to run lock_worker as a separate process.
class DeviceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/ostel-lock-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // Neither level is created here; tests that need the directory beforehand make it themselves.
    dir = root / "parent" / "ostel-signin-test";
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path lock_file() const { return dir / "device.lock"; }

  // A lock file left by another process, dated `age` ago (negative: in the future).
  void place_lock_file(std::chrono::seconds age) {
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement. A write flushed after utimensat
    // would set the file's time back to now.
    std::ofstream(lock_file()) << "99999\n";
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The age is subtracted from the present: 25s gives a file 25 seconds old, and -3600s one
    // dated an hour ahead.
    const timespec times[2] = {{now.tv_sec - age.count(), now.tv_nsec},
                               {now.tv_sec - age.count(), now.tv_nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, lock_file().c_str(), times, 0), 0);
  }

  static std::string content(const fs::path& path) {
    // A missing file gives this marker, so a comparison fails readably.
    return read_whole_file(path).value_or("<unreadable>");
  }

  // Starts lock_worker and returns its pid, which the caller passes to wait_for to collect the
  // exit code. The child uses _exit if execv fails, so it does not run exit handlers or flush
  // buffers copied from the test process.
  static pid_t spawn(std::vector<std::string> args) {
    const pid_t child = fork();
    if (child == 0) {
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(LOCK_WORKER));
      // These pointers lead into args, which stays alive until execv replaces the process.
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(LOCK_WORKER, argv.data());
      _exit(127);
    }
    return child;
  }

  static int wait_for(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    // A worker killed by signal 9 yields 137, so death by a signal cannot pass for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  fs::path root;
  fs::path dir;
};

TEST_F(DeviceLockTest, NeverTwoHoldersAmongManyProcesses) {
  // An abandoned file at the start: every worker may try to take it over at once.
  place_lock_file(60s);
  constexpr int workers = 8;
  constexpr int rounds = 25;
  std::vector<pid_t> children;
  for (int i = 0; i < workers; ++i) {
    children.push_back(spawn({"hammer", dir.string(), std::to_string(rounds)}));
  }
  for (pid_t child : children) {
    // A worker exits with 1 if it finds another one inside, and with 3 if it gets no lock in time.
    EXPECT_EQ(wait_for(child), 0);
  }
  std::ifstream log(dir / "holdings");
  int holdings = 0;
  for (std::string line; std::getline(log, line);) ++holdings;
  // Each holding appends one line, so 8 workers with 25 rounds must leave 200.
  EXPECT_EQ(holdings, workers * rounds);
  EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, CreatesTheFileWithPidAndModeAndRestrictsTheDirectory) {
  fs::create_directories(dir);
  // Deliberately wider than the 0700 expected below, so the check shows that taking the lock
  // tightens an existing directory.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  // The mode of a new file depends on the mask, so it is fixed here. It applies to the whole
  // process, hence the saved value.
  const mode_t old_mask = umask(022);
  {
    auto lock = acquire_device_lock(dir, 0ms);
    ASSERT_TRUE(lock) << lock.error().text;
    EXPECT_TRUE(lock.value().held());
    EXPECT_EQ(lock.value().path(), lock_file());
    EXPECT_EQ(content(lock_file()), std::to_string(getpid()) + "\n");
    struct stat info {};
    ASSERT_EQ(stat(lock_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
  }
  umask(old_mask);
  EXPECT_FALSE(fs::exists(lock_file()));  // released at the end of the scope
}

TEST_F(DeviceLockTest, MakesMissingParents) {
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST_F(DeviceLockTest, TakesOverAnAbandonedFileAtOnce) {
  // At 25 seconds the file counts as abandoned. The one aged 5 seconds in ZeroWaitTriesOnce does
  // not, so the limit lies between the two.
  place_lock_file(25s);
  const auto start = Clock::now();
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_LT(Clock::now() - start, 40ms);  // no poll was needed
  EXPECT_EQ(content(lock_file()), std::to_string(getpid()) + "\n");
}

TEST_F(DeviceLockTest, WaitsOutAFileDatedInTheFuture) {
  place_lock_file(-3600s);
  const auto start = Clock::now();
  auto lock = acquire_device_lock(dir, 300ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockFailure::Kind::timed_out);
  EXPECT_GE(Clock::now() - start, 300ms);
  // A file from the future never looked old enough to take over, so the other process's pid is
  // still there.
  EXPECT_EQ(content(lock_file()), "99999\n");
}

TEST_F(DeviceLockTest, ZeroWaitTriesOnce) {
  place_lock_file(5s);
  const auto start = Clock::now();
  auto busy = acquire_device_lock(dir, 0ms);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().kind, LockFailure::Kind::timed_out);
  EXPECT_LT(Clock::now() - start, 1s);
  fs::remove(lock_file());
  // Zero wait still means one real attempt, which succeeds now that the file is gone. The
  // temporary guard releases the lock again straight away.
  EXPECT_TRUE(acquire_device_lock(dir, 0ms));
}

TEST_F(DeviceLockTest, SecondAcquisitionInTheSameProcessTimesOut) {
  auto first = acquire_device_lock(dir, 3s);
  ASSERT_TRUE(first);
  const auto start = Clock::now();
  // The lock is not reentrant: a file made by this very process blocks like any other, and within
  // 3 seconds it is not old enough to be taken over.
  auto second = acquire_device_lock(dir, 3s);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, LockFailure::Kind::timed_out);
  EXPECT_GE(Clock::now() - start, 3s);
  EXPECT_TRUE(first.value().held());
  EXPECT_TRUE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, WaitsForAnotherProcessAndGetsTheLockWhenItLetsGo) {
  const fs::path ready = root / "ready";
  fs::create_directories(dir);
  // The worker creates the ready file only once it has the lock and then holds it for 400 ms, so
  // the attempt below starts against a held lock and has 3 s to outlast it.
  const pid_t holder = spawn({"hold", dir.string(), "400", ready.string()});
  while (!fs::exists(ready)) std::this_thread::sleep_for(5ms);
  auto lock = acquire_device_lock(dir, 3s);
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_EQ(wait_for(holder), 0);
  EXPECT_EQ(content(lock_file()), std::to_string(getpid()) + "\n");
}

TEST_F(DeviceLockTest, ReleaseLeavesAFileThatIsNoLongerItsOwn) {
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(lock);
  // Our holding was broken as abandoned and another process took the lock.
  fs::remove(lock_file());
  std::ofstream(lock_file()) << "12345\n";
  // The file is no longer the one this guard made, so release gives up the holding but leaves the
  // file in place.
  release_device_lock(lock.value());
  EXPECT_FALSE(lock.value().held());
  EXPECT_EQ(content(lock_file()), "12345\n");
}

TEST_F(DeviceLockTest, ReleaseTwiceDoesNothingTheSecondTime) {
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(lock);
  release_device_lock(lock.value());
  EXPECT_FALSE(fs::exists(lock_file()));
  auto other = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(other);
  // This guard let go earlier, so it must not remove the file that now belongs to the other guard,
  // even though both come from the same process.
  release_device_lock(lock.value());
  EXPECT_TRUE(fs::exists(lock_file()));
  // A moved-from guard no longer holds anything either.
  DeviceLock moved = std::move(other.value());
  // The holding went to the new guard with the move, so releasing the source must leave the file
  // alone.
  release_device_lock(other.value());
  EXPECT_TRUE(fs::exists(lock_file()));
  EXPECT_TRUE(moved.held());
}

TEST_F(DeviceLockTest, AnAbandonedFileThatCannotBeRemovedEndsWithTheWait) {
  // A directory in the lock file's place: it is old, but unlink() cannot remove it.
  fs::create_directories(lock_file());
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const timespec times[2] = {{now.tv_sec - 60, 0}, {now.tv_sec - 60, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, lock_file().c_str(), times, 0), 0);
  const auto start = Clock::now();
  auto lock = acquire_device_lock(dir, 300ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockFailure::Kind::timed_out);
  // A failed takeover turns into ordinary waiting: the attempt neither gives up before its 300 ms
  // nor keeps retrying without end.
  EXPECT_GE(Clock::now() - start, 300ms);
  EXPECT_LT(Clock::now() - start, 3s);
}

TEST_F(DeviceLockTest, DirectoryThatCannotBeMadeFailsWithTheSystemText) {
  fs::create_directories(dir.parent_path());
  std::ofstream(dir) << "a file in the way";
  auto lock = acquire_device_lock(dir, 3s);
  ASSERT_FALSE(lock);
  // An error that waiting cannot cure has its own kind, distinct from a timeout.
  EXPECT_EQ(lock.error().kind, LockFailure::Kind::failed);
  EXPECT_NE(lock.error().text.find(" (os error "), std::string::npos) << lock.error().text;
  // Here the plain file is a parent in the path, for which Linux reports ENOTDIR, number 20.
  auto below = acquire_device_lock(dir / "sub", 3s);
  ASSERT_FALSE(below);
  EXPECT_EQ(below.error().text, "Not a directory (os error 20)");
}

}  // namespace
}  // namespace ostel::signin
