/*
 * Exercises the process-wide Runtime in three situations: a spawned task awaiting a blocking job,
 * a job that throws, and a shutdown while jobs are both running and queued. The tests share the
 * instance behind Runtime::get() and do not restart it, so their order matters.
 */
#include "framework/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <stdexcept>
#include <thread>

namespace ostel::fw {
namespace {

TEST(RuntimeTest, TasksRunOnWorkersAndAwaitBlockingJobs) {
  std::promise<std::pair<int, bool>> result;
  auto caller = std::this_thread::get_id();
  Runtime::get().spawn([&] {
    auto value = Runtime::get().run_blocking<int>([] { return 41 + 1; });
    // A failed job becomes -1, so the one pair comparison below covers both the job's value and
    // the thread the task ran on.
    result.set_value({value.ok() ? value.value() : -1, std::this_thread::get_id() != caller});
  });
  auto future = result.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get(), std::make_pair(42, true));

  auto failed = Runtime::get().run_blocking<int>([]() -> int { throw std::runtime_error("x"); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "blocking job failed");
}

// Shuts the one runtime down, so it runs last in this binary.
TEST(RuntimeTest, ZzShutdownReachesAWaitingTaskAsAnError) {
  // Occupy every blocking thread, so the next job waits in the queue.
  std::mutex mutex;
  std::condition_variable release_cv;
  bool release = false;
  std::atomic<int> started{0};
  std::vector<std::thread> holders;
  for (int i = 0; i < 16; ++i) {
    holders.emplace_back([&] {
      (void)Runtime::get().run_blocking<int>([&] {
        // Counted before the wait, so started == 16 means that sixteen jobs are held at once: none
        // can return until release is set.
        ++started;
        std::unique_lock lock(mutex);
        release_cv.wait(lock, [&] { return release; });
        return 0;
      });
    });
  }
  while (started.load() < 16) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::promise<std::string> queued_result;
  std::thread queued([&] {
    auto r = Runtime::get().run_blocking<int>([] { return 1; });
    queued_result.set_value(r.ok() ? "ran" : r.error());
  });
  // Leaves time for the job to be queued. Submitted after shutdown, it would get the error of the
  // late call below instead of the dropped-job error.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Runtime::get().shutdown();
  auto future = queued_result.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get(), "blocking job was dropped: the runtime is shutting down");
  auto late = Runtime::get().run_blocking<int>([] { return 1; });
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "runtime is shutting down");
  {
    // Set only now, so shutdown() has to return while the sixteen jobs still block.
    std::lock_guard lock(mutex);
    release = true;
  }
  release_cv.notify_all();
  queued.join();
  for (auto& t : holders) t.join();
}

}  // namespace
}  // namespace ostel::fw
