// The sign-out check's claim rule with real marker files and racing threads. The main
// webview is a recording stand-in here; the real one is covered end to end.
#include "src/signin/signout_watch.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "src/signin/signin_switch.h"

namespace ostel::shell {
namespace {

namespace fs = std::filesystem;

// Stands in for the main webview and records the order in which the check calls it. The lock
// guards the log, and the two result flags are separate: delivers answers for clear and load,
// alive for the url question, so a test can break one and leave the other working.
class RecordingWebview final : public MainWebview {
 public:
  bool clear_all_browsing_data() override {
    std::lock_guard lock(mutex);
    calls.push_back("clear");
    return delivers;
  }
  bool load(const std::string& url) override {
    std::lock_guard lock(mutex);
    calls.push_back("load " + url);
    return delivers;
  }
  bool answers() override {
    std::lock_guard lock(mutex);
    calls.push_back("url");
    return alive;
  }

  std::mutex mutex;
  std::vector<std::string> calls;
  bool delivers = true;
  bool alive = true;
};

class SignoutCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/ostel-watch-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // The check computes the directory afresh each time, from the environment.
    setenv("OSTEL_SIGNIN_DIR", root.c_str(), 1);
    // The last-seen value outlives a single test, so without this reset a number left by an
    // earlier test would decide whether a marker counts as newer.
    last_seen_signed_out_at().store(0);
  }
  void TearDown() override {
    unsetenv("OSTEL_SIGNIN_DIR");
    fs::remove_all(root);
  }
  void write_marker(const std::string& text) { std::ofstream(root / "signed-out-at") << text; }

  fs::path root;
};

constexpr const char* start = "https://localhost/app/pelquin?standalone=1&sv=1.1.0.8";
// Vectors compare element by element, so a check that loaded the page before clearing the data
// would fail against this.
const std::vector<std::string> reaction = {"clear", std::string("load ") + start};
const std::vector<std::string> no_reaction = {"url"};

TEST_F(SignoutCheck, ReactsOnlyToAStrictlyNewerMarker) {
  struct Case {
    const char* name;
    std::int64_t last_seen;
    std::optional<std::string> marker;  // none: no marker file
    std::vector<std::string> calls;
    std::int64_t last_seen_after;
  };
  // The stored value must be strictly below the marker for a reaction. Text that is no number
  // counts as 0, which is still newer than -7, so that case reacts and leaves 0 behind; -5 against
  // 0 is older and changes nothing.
  const Case cases[] = {
      {"newer", 100, "101\n", reaction, 101},
      {"equal", 100, "100\n", no_reaction, 100},
      {"smaller", 100, "99\n", no_reaction, 100},
      {"deleted", 100, std::nullopt, no_reaction, 100},
      {"negative against 0", 0, "-5\n", no_reaction, 0},
      {"garbage reads as 0", -7, "soon\n", reaction, 0},
      {"negative but newer", -10, "-3", reaction, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's marker would otherwise still be there for the case that expects no file.
    fs::remove(root / "signed-out-at");
    if (c.marker) write_marker(*c.marker);
    last_seen_signed_out_at().store(c.last_seen);
    RecordingWebview webview;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(check_signed_out_elsewhere(webview, start));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(webview.calls, c.calls);
    EXPECT_EQ(last_seen_signed_out_at().load(), c.last_seen_after);
    EXPECT_EQ(log, c.calls == reaction ? "[ostel-signin] signed out elsewhere: clearing this "
                                         "app's cookies and showing the sign-in wall\n"
                                       : "");
  }
}

TEST_F(SignoutCheck, AnswersWhetherTheWatcherShouldGoOn) {
  // After a reaction: whether the reload was delivered. Without one: whether the webview
  // still answers.
  write_marker("10\n");
  RecordingWebview gone_loop;
  gone_loop.delivers = false;
  ::testing::internal::CaptureStderr();
  // Marker 10 is above the 0 from SetUp, so this call reacts. The load is attempted even though
  // the clear already reported failure.
  EXPECT_FALSE(check_signed_out_elsewhere(gone_loop, start));
  EXPECT_EQ(gone_loop.calls, reaction);

  RecordingWebview gone_window;
  gone_window.alive = false;
  // The first call has already moved the last-seen value to 10, so the same marker is no longer
  // newer and only the url question is asked.
  EXPECT_FALSE(check_signed_out_elsewhere(gone_window, start));
  EXPECT_EQ(gone_window.calls, no_reaction);

  // A start address that does not parse is not loaded; the webview is asked instead.
  write_marker("11\n");
  RecordingWebview unparsable;
  EXPECT_TRUE(check_signed_out_elsewhere(unparsable, "https://[bad"));
  EXPECT_EQ(unparsable.calls, (std::vector<std::string>{"clear", "url"}));
  (void)::testing::internal::GetCapturedStderr();
  // The marker stays claimed although nothing was loaded for it.
  EXPECT_EQ(last_seen_signed_out_at().load(), 11);
}

TEST_F(SignoutCheck, OfChecksRacingOnOneNewMarkerExactlyOneReacts) {
  constexpr int rounds = 200;
  constexpr int threads = 4;
  ::testing::internal::CaptureStderr();
  for (int round = 1; round <= rounds; ++round) {
    // The markers rise from 1001 to 1200, so each round's value is newer than what the round
    // before left. It is written before the threads exist, so they never meet a half-written file.
    write_marker(std::to_string(1000 + round) + "\n");
    // One webview per thread shows which thread reacted; a loser's log holds just the url
    // question.
    std::vector<RecordingWebview> webviews(threads);
    std::barrier go(threads);
    std::vector<std::thread> checks;
    for (int i = 0; i < threads; ++i) {
      checks.emplace_back([&, i] {
        go.arrive_and_wait();
        (void)check_signed_out_elsewhere(webviews[static_cast<size_t>(i)], start);
      });
    }
    // The logs are read without their locks below, which is sound only once the threads have
    // ended.
    for (auto& t : checks) t.join();
    int reacted = 0;
    for (auto& w : webviews) reacted += (w.calls == reaction) ? 1 : 0;
    ASSERT_EQ(reacted, 1) << "round " << round;
    ASSERT_EQ(last_seen_signed_out_at().load(), 1000 + round);
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = log.find("signed out elsewhere"); at != std::string::npos;
       at = log.find("signed out elsewhere", at + 1))
    ++lines;
  // The capture spans the whole loop, so 200 rounds must give exactly 200 messages, one per
  // winner.
  EXPECT_EQ(lines, static_cast<size_t>(rounds));
}

TEST(ClaimSignout, OnlyMovesUpAndOnlyOneClaimerWins) {
  std::atomic<std::int64_t> last_seen{5};
  EXPECT_FALSE(claim_signout(last_seen, 5));
  EXPECT_FALSE(claim_signout(last_seen, 4));
  EXPECT_TRUE(claim_signout(last_seen, 6));
  EXPECT_EQ(last_seen.load(), 6);

  // Many threads claim a rising series of markers: each value is won at most once, and
  // the value never goes down.
  last_seen.store(0);
  constexpr int threads = 8;
  constexpr std::int64_t top = 20000;
  // Each worker appends to its own list, so the lists need no lock.
  std::vector<std::vector<std::int64_t>> won(threads);
  std::barrier go(threads);
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      go.arrive_and_wait();
      for (std::int64_t m = 1; m <= top; ++m) {
        if (claim_signout(last_seen, m)) won[static_cast<size_t>(i)].push_back(m);
      }
    });
  }
  for (auto& t : workers) t.join();
  std::vector<int> times(top + 1, 0);
  for (const auto& list : won)
    for (auto m : list) ++times[static_cast<size_t>(m)];
  // A value may also be won by nobody: if one thread claims 7 before another tries 6, the claim on
  // 6 fails.
  for (std::int64_t m = 1; m <= top; ++m) ASSERT_LE(times[static_cast<size_t>(m)], 1) << m;
  // Nothing higher than the top value is ever claimed, so it cannot be skipped and must have
  // exactly one winner.
  EXPECT_EQ(times[top], 1);
  EXPECT_EQ(last_seen.load(), top);
}

}  // namespace
}  // namespace ostel::shell
