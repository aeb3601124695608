#include <atomic>
#include <chrono>
#include <thread>

#include "framework/main_thread.h"
#include "tests/framework/framework_harness.h"

namespace ostel::fw::testing {
namespace {

using MainThreadTest = FrameworkTest;

TEST_F(MainThreadTest, PostsFromAnotherThreadRunInOrderOnTheMainThread) {
  constexpr int kPosts = 500;
  std::vector<int> order;
  std::atomic<int> off_main{0};
  std::thread poster;
  build(make_context({}), [&](const std::shared_ptr<Application>&) -> Result<void> {
    poster = std::thread([&] {
      for (int i = 0; i < kPosts; ++i) {
        bool posted = post_to_main([&, i] {
          if (!is_main_thread()) ++off_main;
          order.push_back(i);
        });
        if (!posted) ADD_FAILURE() << "post " << i << " refused";
      }
    });
    return {};
  });
  bool done = run_until([&] { return order.size() == kPosts; });
  poster.join();
  ASSERT_TRUE(done) << "ran " << order.size() << " of " << kPosts;
  EXPECT_EQ(off_main.load(), 0);
  for (int i = 0; i < kPosts; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i);
}

TEST_F(MainThreadTest, PostAndRunAndWaitReportALoopThatNoLongerRuns) {
  std::optional<bool> waited_while_ending = true;
  std::atomic<bool> ran{false};
  std::thread waiter;
  build(make_context({}), [&](const std::shared_ptr<Application>& a) -> Result<void> {
    waiter = std::thread([&] { waited_while_ending = run_on_main_void([&] { ran = true; }); });
    // Hold the main thread so the waiter's closure is still queued when the loop ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    a->exit(7);
    return {};
  });
  EXPECT_EQ(app->run_loop(), 7);
  waiter.join();
  EXPECT_FALSE(waited_while_ending.has_value());
  EXPECT_FALSE(ran.load());

  // After the end: both report it, from another thread.
  std::optional<bool> after = true;
  bool posted = true;
  std::thread late([&] {
    posted = post_to_main([] {});
    after = run_on_main_void([] {});
  });
  late.join();
  EXPECT_FALSE(posted);
  EXPECT_FALSE(after.has_value());
}

TEST_F(MainThreadTest, AFailingSetupHookEndsTheProcessWithItsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        build(make_context({}), [](const std::shared_ptr<Application>&) -> Result<void> {
          return Error{"the main window cannot be built"};
        });
        (void)app->run_loop();
      },
      "Failed to setup app: the main window cannot be built");
}

}  // namespace
}  // namespace ostel::fw::testing
