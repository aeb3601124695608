// Starting a child process. Every child gets only standard input, output and error: the
// shell's other descriptors, and those its libraries opened without close-on-exec, never
// reach a program it starts.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ostel::base {

struct SpawnRequest {
  // What is executed: a name looked up on PATH when `search_path`, else a path.
  std::string program;
  // The argument list from argv[0] on; argv[0] is the name the program sees.
  std::vector<std::string> argv;
  bool search_path = false;
  // Standard output and error to /dev/null; otherwise they are the caller's.
  bool discard_output = false;
  // A close-on-exec descriptor that must stay open until the exec, for a program given as
  // "/proc/self/fd/N": the exec opens the file through it and then closes it, so the
  // program does not inherit it either.
  int exec_fd = -1;
};

// Starts the child with the caller's standard input and environment, no blocked signals
// and every signal at its default action (an ignored one would stay ignored across exec),
// and does not wait for it. 0 with `pid` set, or the error number; a failed exec is
// reported here, not as a child that exits.
int spawn_child(const SpawnRequest& request, pid_t& pid);

}  // namespace ostel::base
