// The body of the shell process from its start to the running event loop.
#pragma once

namespace ostel::shell {

// Opens /dev/null on closed standard descriptors and ignores SIGPIPE, so that writes to a
// closed pipe fail with an error instead of ending the process.
void prepare_process();

[[noreturn]] void shell_main(int argc, char** argv);

}  // namespace ostel::shell
