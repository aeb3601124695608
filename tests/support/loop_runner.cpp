/*
 * Waits for a test's condition in one of two ways: by iterating the default main context here, or
 * by running the application's own loop with one timer that polls the condition and another that
 * ends the wait. Either way the timers it adds are gone when it returns.
 */
#include "tests/support/loop_runner.h"

#include <glib.h>

#include <chrono>

namespace ostel::test {
namespace {

constexpr int kTimedOut = 124;

bool turn_default_context(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Wakes the loop regularly, so the deadline is seen even when nothing else happens.
  guint ticker = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool finished = done();
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    finished = done();
  }
  g_source_remove(ticker);
  return finished;
}

struct Watch {
  const std::function<bool()>& done;
  const OwnLoop& loop;
  bool timed_out = false;
};

}  // namespace

bool run_until(const std::function<bool()>& done, int timeout_ms, const OwnLoop* own_loop) {
  if (own_loop == nullptr) return turn_default_context(done, timeout_ms);
  // The sources' data is this frame's watch, which outlives the loop: nothing to free.
  Watch watch{done, *own_loop};
  guint poller = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Watch*>(data);
        if (w->done()) w->loop.quit(0);
        return G_SOURCE_CONTINUE;
      },
      &watch);
  guint timer = g_timeout_add(
      static_cast<guint>(timeout_ms),
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Watch*>(data);
        w->timed_out = true;
        w->loop.quit(kTimedOut);
        return G_SOURCE_REMOVE;
      },
      &watch);
  const int status = own_loop->run();
  g_source_remove(poller);
  // A timer that fired has removed itself through G_SOURCE_REMOVE; removing its id again would
  // make GLib complain.
  if (!watch.timed_out) g_source_remove(timer);
  // Status 0 may also come from the application quitting by itself, so the condition is asked once
  // more.
  return status == 0 && done();
}

}  // namespace ostel::test
