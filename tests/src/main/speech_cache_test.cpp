/*
 * Checks that tts_available keeps its first answer for the life of the process, while tts_speak
 * looks for the tool afresh on each call. Each scenario is a plain function that returns 0 or
 * reports through fail, and a death test turns that result into the exit code of a child process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "src/main/speech.h"
#include "tests/src/main/fake_speech_tool.h"

namespace ostel::shell {
namespace {

// The cache is process-wide, so each case runs in a child process of its own.
class SpeechCacheTest : public ::testing::Test {
 protected:
  // In this style the child starts the test binary anew, so it can't inherit an answer already
  // cached by the parent.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

int fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return 1;
}

int first_probe_without_the_tool() {
  test::FakeSpeechTool tool;
  tool.install_which();
  if (tts_available()) return fail("available without the tool");
  tool.install_tool();
  if (tts_available()) return fail("the first answer was not kept");
  // tts_speak probes for itself and finds the tool now.
  if (!tts_speak("hello", std::nullopt, 1.0f).ok()) return fail("speak did not find the tool");
  // One speak makes two runs: the cancel and the speaker.
  if (tool.wait_for_runs(2).size() != 2) return fail("speak ran no cancel and speaker");
  return 0;
}

int first_probe_with_the_tool() {
  test::FakeSpeechTool tool;
  tool.install_which();
  tool.install_tool();
  if (!tts_available()) return fail("not available with the tool");
  tool.remove_tool();
  if (!tts_available()) return fail("the first answer was not kept");
  base::Result<void> result = tts_speak("hello", std::nullopt, 1.0f);
  if (result.ok() || result.error() != "no tts backend") return fail("speak used the cache");
  return 0;
}

TEST_F(SpeechCacheTest, FalseStaysFalseAfterTheToolAppears) {
  EXPECT_EXIT(std::exit(first_probe_without_the_tool()), ::testing::ExitedWithCode(0), "");
}

TEST_F(SpeechCacheTest, TrueStaysTrueAfterTheToolGoes) {
  EXPECT_EXIT(std::exit(first_probe_with_the_tool()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ostel::shell
