/*
 * Reaps each child on its own detached thread, with a mutex-guarded list as the fallback that each
 * new call sweeps first.
 */
#include "src/main/child_reaper.h"

#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ostel::shell {
namespace {

std::mutex unreaped_mutex;
std::vector<pid_t> unreaped;

void sweep_unreaped() {
  std::lock_guard lock(unreaped_mutex);
  std::erase_if(unreaped, [](pid_t pid) {
    int status = 0;
    pid_t result = waitpid(pid, &status, WNOHANG);
    // 0 means still running, so the pid stays listed, as after EINTR; a reaped pid or another
    // error drops out.
    return result != 0 && !(result < 0 && errno == EINTR);
  });
}

}  // namespace

void reap_in_background(pid_t pid) {
  sweep_unreaped();
  try {
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard lock(unreaped_mutex);
    unreaped.push_back(pid);
  }
}

}  // namespace ostel::shell
