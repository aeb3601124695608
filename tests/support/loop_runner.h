// Turns a test's GLib main loop until what the test waits for holds, or a time-out passes.
#pragma once

#include <functional>

namespace ostel::test {

// An application's own loop: run() turns it until quit(status) is called and answers that
// status. Tests that need the application's loop (its setup hook, its main-thread marks)
// pass one.
struct OwnLoop {
  std::function<int()> run;
  std::function<void(int)> quit;
};

// Turns the loop until done() holds or timeout_ms passes; true when done() held. Without
// own_loop the default main context is turned here, nested in whatever runs now, and done()
// is checked after every event; with it, the application's loop runs and done() is checked
// every 20 ms.
bool run_until(const std::function<bool()>& done, int timeout_ms = 10000,
               const OwnLoop* own_loop = nullptr);

}  // namespace ostel::test
