// The task runtime: a fixed pool of workers for tasks (spawned and forgotten) and a
// blocking pool for jobs that a task waits for.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "framework/result.h"

namespace ostel::fw {

class Runtime {
 public:
  // Created on first use.
  static Runtime& get();

  // Runs task on a worker, started and forgotten. The task may be move-only (a lambda
  // holding a CommandRequest, say): it is kept behind a shared pointer.
  template <class F>
  void spawn(F task) {
    spawn_task([held = std::make_shared<F>(std::move(task))] { (*held)(); });
  }

  // Refuses further tasks and jobs and drops the queued ones: a task waiting in
  // run_blocking gets an error.
  void shutdown();

  // Runs job on the blocking pool and waits for it; an error when the job could not be
  // joined (the runtime shutting down, or the job threw).
  template <class T>
  Result<T> run_blocking(std::function<T()> job) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    // The job holds the only reference to the promise: a job dropped unrun breaks it, and
    // the wait below ends with an error instead of hanging.
    if (!submit_blocking([promise = std::move(promise), job = std::move(job)]() mutable {
          try {
            if constexpr (std::is_void_v<T>) {
              job();
              promise->set_value();
            } else {
              promise->set_value(job());
            }
          } catch (...) {
            promise->set_exception(std::current_exception());
          }
        })) {
      return Error{"runtime is shutting down"};
    }
    try {
      if constexpr (std::is_void_v<T>) {
        future.get();
        return Result<void>{};
      } else {
        return future.get();
      }
    } catch (const std::future_error&) {
      return Error{"blocking job was dropped: the runtime is shutting down"};
    } catch (...) {
      return Error{"blocking job failed"};
    }
  }

  struct Impl;

 private:
  Runtime();
  void spawn_task(std::function<void()> task);
  bool submit_blocking(std::function<void()> job);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostel::fw
