// Another process of this user that holds an exclusive flock on a directory for 8 s.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace ostel::signin::testing {

class DirFlockHolder {
 public:
  explicit DirFlockHolder(const std::filesystem::path& dir) {
    pid_ = fork();
    if (pid_ == 0) {
      execlp("flock", "flock", "--exclusive", "--no-fork", dir.c_str(), "sleep", "8", nullptr);
      _exit(127);
    }
    // Held once a try of our own fails.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      flock(fd, LOCK_UN);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(fd);
  }
  ~DirFlockHolder() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  DirFlockHolder(const DirFlockHolder&) = delete;
  DirFlockHolder& operator=(const DirFlockHolder&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace ostel::signin::testing
