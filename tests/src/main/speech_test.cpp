#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "src/main/speech.h"
#include "tests/src/main/fake_speech_tool.h"

namespace ostel::shell {
namespace {

using test::FakeSpeechTool;
using test::ToolRun;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Args = std::vector<std::string>;

TEST(SpeechRate, MapsPageRatesOntoTheToolScale) {
  struct Case {
    float rate;
    int expected;
  };
  // The expected numbers follow (rate - 1) * 100, held to -90..100 and rounded with halves away
  // from zero: 1.125 gives 12.5 and so 13, 0.375 gives -62.5 and so -63, and 0.05 would give -95
  // but stops at -90. As a float, 0.995 lies slightly above its decimal value, so it stays just
  // short of -0.5 and rounds to 0.
  const Case cases[] = {
      {1.0f, 0},     {0.5f, -50}, {1.5f, 50},   {1.2f, 20},    {2.0f, 100},
      {5.0f, 100},   {0.1f, -90}, {0.0f, -90},  {-3.0f, -90},  {1.125f, 13},
      {0.375f, -63}, {0.995f, 0}, {0.05f, -90}, {1.995f, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speech_rate_number(c.rate), c.expected) << "rate " << c.rate;
  }
}

class SpeechTest : public ::testing::Test {
 protected:
  // Speaks and answers the speaker's arguments (after the program name's own run of -C).
  Args speaker_args(const std::string& text, const std::optional<std::string>& lang,
                    float rate = 1.0f) {
    // Earlier runs are dropped so that the two awaited below belong to this call. That lets table
    // tests call this helper in a loop.
    tool_.clear_runs();
    base::Result<void> result = tts_speak(text, lang, rate);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
    std::vector<ToolRun> runs = tool_.wait_for_runs(2);
    EXPECT_EQ(runs.size(), 2u);
    if (runs.size() != 2) return {};
    EXPECT_THAT(runs[0].args, ElementsAre("-C"));
    return runs[1].args;
  }

  // Built anew for each test, so tools installed and delays set by one test don't reach another.
  FakeSpeechTool tool_;
};

TEST_F(SpeechTest, SpeaksWithDefaultsAfterAWaitedCancel) {
  tool_.install_which();
  tool_.install_tool();
  EXPECT_EQ(find_speech_tool(), "spd-say");

  ASSERT_TRUE(tts_speak("salam", std::nullopt, 1.0f).ok());
  std::vector<ToolRun> runs = tool_.wait_for_runs(2);
  ASSERT_EQ(runs.size(), 2u);
  const ToolRun& cancel = runs[0];
  const ToolRun& speaker = runs[1];
  EXPECT_THAT(cancel.args, ElementsAre("-C"));
  EXPECT_THAT(speaker.args, ElementsAre("-r", "0", "--", "salam"));
  // The cancel must have ended before the speaker begins, or it could silence the very text that
  // is about to be spoken.
  EXPECT_LE(cancel.end_ns, speaker.start_ns);

  // The cancel shares the shell's streams; the speaker keeps only its stdin.
  EXPECT_EQ(cancel.stdin_target, test::own_fd_target(0));
  EXPECT_EQ(cancel.stdout_target, test::own_fd_target(1));
  EXPECT_EQ(cancel.stderr_target, test::own_fd_target(2));
  EXPECT_EQ(speaker.stdin_target, test::own_fd_target(0));
  EXPECT_EQ(speaker.stdout_target, "/dev/null");
  EXPECT_EQ(speaker.stderr_target, "/dev/null");

  // Never waited for by the command, but reaped all the same.
  EXPECT_TRUE(test::wait_until_reaped(speaker.pid)) << "speaker " << speaker.pid << " left";
}

TEST_F(SpeechTest, PassesTheLanguagePartAndTheRate) {
  tool_.install_which();
  tool_.install_tool();
  struct Case {
    std::optional<std::string> lang;
    float rate;
    Args expected;
  };
  // The language is cut at the first '-' or '_', so "pt-BR_x" gives "pt" and "_US" gives an empty
  // part. Only a missing language leaves out -l altogether.
  const Case cases[] = {
      {"fa-IR", 1.0f, {"-r", "0", "-l", "fa", "--", "hi"}},
      {"en_US", 1.125f, {"-r", "13", "-l", "en", "--", "hi"}},
      {"de", 5.0f, {"-r", "100", "-l", "de", "--", "hi"}},
      {"pt-BR_x", 0.375f, {"-r", "-63", "-l", "pt", "--", "hi"}},
      // An empty part is still passed, as an empty argument.
      {"", 0.0f, {"-r", "-90", "-l", "", "--", "hi"}},
      {"_US", 1.0f, {"-r", "0", "-l", "", "--", "hi"}},
      {std::nullopt, 0.5f, {"-r", "-50", "--", "hi"}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(speaker_args("hi", c.lang, c.rate), ElementsAreArray(c.expected))
        << "lang " << c.lang.value_or("(none)");
  }
}

TEST_F(SpeechTest, CutsTheTextToFourHundredCharactersAndKeepsItOtherwise) {
  tool_.install_which();
  tool_.install_tool();
  std::string persian;
  // The limit counts characters, not bytes: these 400 letters take 800 bytes and must pass whole,
  // while one letter more is cut off.
  for (int i = 0; i < 400; ++i) persian += "\u0633";  // two bytes each
  std::string persian_401 = persian + "\u0634";
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {std::string(401, 'a'), std::string(400, 'a')},
      {persian, persian},
      {persian_401, persian},
      {"  two words \n", "  two words \n"},
      {"-r 100 --help", "-r 100 --help"},
      {std::string(399, 'a') + "\U0001F600\U0001F600", std::string(399, 'a') + "\U0001F600"},
  };
  for (const Case& c : cases) {
    Args args = speaker_args(c.text, std::nullopt);
    // Without a language the arguments are -r, the rate, -- and the text. The -- lets a text such
    // as "-r 100 --help" arrive as text instead of options.
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[2], "--");
    EXPECT_EQ(args[3], c.expected) << "text of " << c.text.size() << " bytes";
  }
}

TEST_F(SpeechTest, WhiteSpaceOnlyTextRunsNothing) {
  tool_.install_which();
  tool_.install_tool();
  const std::string texts[] = {
      "",
      "   \n\r\n\t ",
      "\u00a0\u00a0",                   // no-break spaces
      "\u2003\u3000\u2028\u0085",       // other White_Space characters
      std::string(400, ' ') + "words",  // the cut keeps only the blanks
  };
  for (const std::string& text : texts) {
    base::Result<void> result = tts_speak(text, "fa-IR", 1.0f);
    // Blank text counts as success, not as an error, though nothing is spoken.
    EXPECT_TRUE(result.ok()) << "text of " << text.size() << " bytes";
  }
  // A visible text afterwards: once its speaker has run, any earlier one would have too.
  ASSERT_TRUE(tts_speak("x", std::nullopt, 1.0f).ok());
  std::vector<ToolRun> runs = tool_.wait_for_runs(2);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_THAT(runs[1].args, ElementsAre("-r", "0", "--", "x"));
}

TEST_F(SpeechTest, WithoutTheToolSpeechFailsAndStopRunsNothing) {
  // `which` says no although an `spd-say` is there: the probe decides.
  tool_.install_failing_which();
  tool_.install_tool();
  EXPECT_EQ(find_speech_tool(), std::nullopt);
  // Blank texts fail here too, although they succeed when the tool is found: the probe comes
  // before the look at the text.
  for (const std::string text : {"hello", "", "  "}) {
    base::Result<void> result = tts_speak(text, "fa-IR", 1.0f);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "no tts backend");
  }
  tts_stop();

  // No `which` at all counts the same.
  std::filesystem::remove(tool_.bin_dir() / "which");
  EXPECT_EQ(find_speech_tool(), std::nullopt);
  base::Result<void> result = tts_speak("hello", std::nullopt, 1.0f);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no tts backend");
  tts_stop();

  // tts_stop returns nothing to check, so the empty record shows that neither a speak nor a stop
  // ran the tool.
  EXPECT_TRUE(tool_.runs().empty());
}

TEST_F(SpeechTest, ANulInAnArgumentFailsAfterTheCancel) {
  tool_.install_which();
  tool_.install_tool();
  struct Case {
    std::string text;
    std::optional<std::string> lang;
  };
  // The lengths are given because a string built from the bare literal would end at the NUL:
  // "say", the NUL and "this" make 8 bytes. In the second row the NUL lies before the '-', so it
  // survives in the language part.
  const Case cases[] = {
      {std::string("say\0this", 8), std::nullopt},
      {"fine", std::string("f\0a-IR", 6)},
  };
  for (const Case& c : cases) {
    tool_.clear_runs();
    base::Result<void> result = tts_speak(c.text, c.lang, 1.0f);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "nul byte found in provided data");
    std::vector<ToolRun> runs = tool_.runs();
    // The single run is the cancel: the bad argument is noticed only when the speaker is to be
    // started, so earlier speech has been stopped by then.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_THAT(runs[0].args, ElementsAre("-C"));
  }
  // A NUL beyond the cut is cut away with the rest.
  std::string long_text = std::string(400, 'a') + std::string(1, '\0');
  EXPECT_THAT(speaker_args(long_text, std::nullopt),
              ElementsAre("-r", "0", "--", std::string(400, 'a')));
}

TEST_F(SpeechTest, ASpeakerThatCannotStartGivesTheSystemError) {
  // A `which` that finds the tool, but the tool itself cannot be run.
  tool_.install_lying_which();
  struct Case {
    bool tool_file;
    const char* expected;
  };
  // The order of the rows matters: the first needs the tool's file to be absent, and the second
  // then installs one that can't be executed, which stays in place.
  const Case cases[] = {
      {false, "No such file or directory (os error 2)"},
      {true, "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    if (c.tool_file) tool_.install_unexecutable_tool();
    base::Result<void> result = tts_speak("hello", std::nullopt, 1.0f);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
  }
}

TEST_F(SpeechTest, TheSecondSpeakCancelsBeforeItsSpeakerStarts) {
  tool_.install_which();
  tool_.install_tool();
  // The slow cancel makes a missing wait visible: a speaker started alongside it would record a
  // start before the cancel's end.
  tool_.set_cancel_delay("0.3");
  ASSERT_TRUE(tts_speak("one", std::nullopt, 1.0f).ok());
  ASSERT_TRUE(tts_speak("two", std::nullopt, 1.0f).ok());
  std::vector<ToolRun> runs = tool_.wait_for_runs(4);
  ASSERT_EQ(runs.size(), 4u);

  // These point into runs, which must not be changed while they are in use.
  std::vector<const ToolRun*> cancels;
  const ToolRun* first = nullptr;
  const ToolRun* second = nullptr;
  for (const ToolRun& run : runs) {
    if (run.args == Args{"-C"}) cancels.push_back(&run);
    // Speakers are found by their text, not by their position, because they run on their own and
    // may finish in either order.
    if (!run.args.empty() && run.args.back() == "one") first = &run;
    if (!run.args.empty() && run.args.back() == "two") second = &run;
  }
  ASSERT_EQ(cancels.size(), 2u);
  ASSERT_TRUE(first != nullptr && second != nullptr);
  EXPECT_LE(cancels[0]->end_ns, first->start_ns);
  EXPECT_LE(cancels[1]->end_ns, second->start_ns);
  EXPECT_LE(first->start_ns, second->start_ns);
}

TEST_F(SpeechTest, StopCancelsAndWaitsForTheCancel) {
  tool_.install_which();
  tool_.install_tool();
  // With this delay, a stop that returned early would find no record yet in the check below.
  tool_.set_cancel_delay("0.2");
  tts_stop();
  // Recorded when the cancel ends: present at once only if stop waited for it.
  std::vector<ToolRun> runs = tool_.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_THAT(runs[0].args, ElementsAre("-C"));
  EXPECT_EQ(runs[0].stdout_target, test::own_fd_target(1));
}

}  // namespace
}  // namespace ostel::shell
