#include "base/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace ostel::base {
namespace {

class SpawnSetup {
 public:
  SpawnSetup() {
    actions_error_ = posix_spawn_file_actions_init(&actions_);
    attributes_error_ = posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    if (actions_error_ == 0) posix_spawn_file_actions_destroy(&actions_);
    if (attributes_error_ == 0) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int init_error() const { return actions_error_ != 0 ? actions_error_ : attributes_error_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  int actions_error_ = 0;
  int attributes_error_ = 0;
};

int discard_output(posix_spawn_file_actions_t* actions) {
  if (int error =
          posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      error != 0) {
    return error;
  }
  return posix_spawn_file_actions_adddup2(actions, STDOUT_FILENO, STDERR_FILENO);
}

// Every descriptor from 3 on is closed in the child, except `exec_fd` when there is one.
// Closing one that is not open is no error for posix_spawn.
int close_all_but_standard(posix_spawn_file_actions_t* actions, int exec_fd) {
  if (exec_fd < 0) return posix_spawn_file_actions_addclosefrom_np(actions, 3);
  for (int fd = 3; fd < exec_fd; ++fd) {
    if (int error = posix_spawn_file_actions_addclose(actions, fd); error != 0) return error;
  }
  return posix_spawn_file_actions_addclosefrom_np(actions, exec_fd + 1);
}

int reset_signals(posix_spawnattr_t* attributes) {
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  if (int error = posix_spawnattr_setsigdefault(attributes, &all); error != 0) return error;
  if (int error = posix_spawnattr_setsigmask(attributes, &none); error != 0) return error;
  return posix_spawnattr_setflags(
      attributes, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
}

}  // namespace

int spawn_child(const SpawnRequest& request, pid_t& pid) {
  if (request.argv.empty()) return EINVAL;
  // Without close-on-exec the program would inherit the descriptor it was started through.
  if (request.exec_fd >= 0) {
    const int flags = fcntl(request.exec_fd, F_GETFD);
    if (flags < 0) return errno;
    if ((flags & FD_CLOEXEC) == 0 || request.exec_fd <= STDERR_FILENO) return EINVAL;
  }

  SpawnSetup setup;
  if (int error = setup.init_error(); error != 0) return error;
  if (request.discard_output) {
    if (int error = discard_output(setup.actions()); error != 0) return error;
  }
  if (int error = close_all_but_standard(setup.actions(), request.exec_fd); error != 0) {
    return error;
  }
  if (int error = reset_signals(setup.attributes()); error != 0) return error;

  std::vector<char*> argv;
  argv.reserve(request.argv.size() + 1);
  for (const auto& argument : request.argv) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  return request.search_path ? posix_spawnp(&pid, request.program.c_str(), setup.actions(),
                                            setup.attributes(), argv.data(), environ)
                             : posix_spawn(&pid, request.program.c_str(), setup.actions(),
                                           setup.attributes(), argv.data(), environ);
}

}  // namespace ostel::base
