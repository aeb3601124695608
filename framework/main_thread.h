// The one way other threads reach the GTK main thread.
#pragma once

#include <functional>
#include <optional>

namespace ostel::fw {

bool is_main_thread();

// Queues f on the main loop; false when the loop no longer runs (f is dropped).
bool post_to_main(std::function<void()> f);

// Runs f on the main thread and waits for it: at once when called there. Empty when the
// loop is gone before f could run.
std::optional<bool> run_on_main_void(std::function<void()> f);

template <class T>
std::optional<T> run_on_main(std::function<T()> f) {
  std::optional<T> out;
  auto ran = run_on_main_void([&] { out.emplace(f()); });
  if (!ran) return std::nullopt;
  return out;
}

}  // namespace ostel::fw
