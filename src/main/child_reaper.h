// Reaping the children the shell starts and never waits for (speakers, installers, second
// shell processes), so that no zombies pile up.
#pragma once

#include <sys/types.h>

namespace ostel::shell {

// Waits for this one child on a detached thread; only pids started by the shell are waited
// for, since other code owns other children. When no thread can be had, the pid is kept
// and waited for without blocking by a later call.
void reap_in_background(pid_t pid);

}  // namespace ostel::shell
