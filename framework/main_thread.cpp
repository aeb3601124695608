#include "framework/main_thread.h"

#include <glib.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/main_loop_state.h"

namespace ostel::fw {
namespace {

enum class LoopState { not_started, running, ended };

// One FIFO queue drained by one idle source, so posts run in the order they were made.
struct MainQueue {
  std::mutex mutex;
  LoopState state = LoopState::not_started;
  std::deque<std::function<void()>> tasks;
  bool drain_scheduled = false;
  std::thread::id main_id;
  bool bound = false;
};

// Never destroyed: worker threads may still post while the process exits.
MainQueue& main_queue() {
  static auto* queue = new MainQueue;
  return *queue;
}

gboolean drain_main_queue(gpointer) {
  auto& q = main_queue();
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(q.mutex);
    batch.swap(q.tasks);
    q.drain_scheduled = false;
  }
  for (auto& task : batch) {
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ostel: a task posted to the main thread threw: %s\n", e.what());
      std::abort();
    } catch (...) {
      std::fputs("ostel: a task posted to the main thread threw\n", stderr);
      std::abort();
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

namespace detail {

void bind_main_thread() {
  auto& q = main_queue();
  std::lock_guard lock(q.mutex);
  q.main_id = std::this_thread::get_id();
  q.bound = true;
  q.state = LoopState::not_started;
}

void main_loop_started() {
  auto& q = main_queue();
  std::lock_guard lock(q.mutex);
  q.state = LoopState::running;
}

void main_loop_ended() {
  auto& q = main_queue();
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(q.mutex);
    q.state = LoopState::ended;
    dropped.swap(q.tasks);
  }
  // Destroyed outside the lock: a dropped task's captures may wake a waiter.
  dropped.clear();
}

}  // namespace detail

bool is_main_thread() {
  auto& q = main_queue();
  std::lock_guard lock(q.mutex);
  return q.bound && q.main_id == std::this_thread::get_id();
}

bool post_to_main(std::function<void()> f) {
  auto& q = main_queue();
  std::lock_guard lock(q.mutex);
  if (q.state == LoopState::ended) return false;
  q.tasks.push_back(std::move(f));
  if (!q.drain_scheduled) {
    q.drain_scheduled = true;
    // A static callback with no heap data, so there is nothing for a destroy-notify to free.
    g_idle_add_full(G_PRIORITY_DEFAULT, drain_main_queue, nullptr, nullptr);
  }
  return true;
}

std::optional<bool> run_on_main_void(std::function<void()> f) {
  if (is_main_thread()) {
    f();
    return true;
  }
  struct Waiter {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    bool ran = false;
  };
  // Signals the waiter when the posted closure is destroyed: after it ran, or when the
  // loop ended and dropped it.
  struct DoneSignal {
    explicit DoneSignal(std::shared_ptr<Waiter> w) : waiter(std::move(w)) {}
    DoneSignal(const DoneSignal&) = delete;
    DoneSignal& operator=(const DoneSignal&) = delete;
    std::shared_ptr<Waiter> waiter;
    ~DoneSignal() {
      std::lock_guard lock(waiter->mutex);
      waiter->done = true;
      waiter->done_cv.notify_all();
    }
  };
  auto waiter = std::make_shared<Waiter>();
  auto signal = std::make_shared<DoneSignal>(waiter);
  bool posted = post_to_main([waiter, signal = std::move(signal), &f] {
    f();
    std::lock_guard lock(waiter->mutex);
    waiter->ran = true;
  });
  if (!posted) return std::nullopt;
  std::unique_lock lock(waiter->mutex);
  waiter->done_cv.wait(lock, [&] { return waiter->done; });
  if (!waiter->ran) return std::nullopt;
  return true;
}

}  // namespace ostel::fw
