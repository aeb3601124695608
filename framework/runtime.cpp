#include "framework/runtime.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace ostel::fw {
namespace {

// A fixed set of threads taking jobs from one queue. Threads are detached: the pool lives
// until the process ends, and exit must not wait for a job that blocks.
class ThreadPool {
 public:
  ThreadPool(const char* what, unsigned threads) : what_(what) {
    for (unsigned i = 0; i < threads; ++i) std::thread([this] { work(); }).detach();
  }

  bool submit(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return false;
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
  }

  // Refuses new jobs and drops the queued ones; a dropped blocking job breaks its promise,
  // which its waiting task sees as an error.
  void stop() {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      dropped.swap(jobs_);
    }
    wake_.notify_all();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopped_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      try {
        job();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "ostel: a %s failed: %s\n", what_, e.what());
      } catch (...) {
        std::fprintf(stderr, "ostel: a %s failed\n", what_);
      }
    }
  }

  const char* what_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopped_ = false;
};

unsigned worker_count() { return std::max(2U, std::thread::hardware_concurrency()); }

// Blocking jobs wait on locks, the network and the credential store; a few more threads
// than cores keep tasks from queueing behind one slow job.
constexpr unsigned kBlockingThreads = 16;

}  // namespace

struct Runtime::Impl {
  ThreadPool workers{"task", worker_count()};
  ThreadPool blocking{"blocking job", kBlockingThreads};
};

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {}

Runtime& Runtime::get() {
  // Never destroyed, like its detached threads.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

void Runtime::spawn_task(std::function<void()> task) {
  if (!impl_->workers.submit(std::move(task))) {
    std::fputs("ostel: a task was spawned after the runtime shut down\n", stderr);
  }
}

bool Runtime::submit_blocking(std::function<void()> job) {
  return impl_->blocking.submit(std::move(job));
}

void Runtime::shutdown() {
  impl_->workers.stop();
  impl_->blocking.stop();
}

}  // namespace ostel::fw
