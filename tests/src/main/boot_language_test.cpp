/*
 * Pins how a two-byte language code is picked from LC_ALL, LC_MESSAGES and LANG, in that order. A
 * table feeds fake environments to boot_language_from, and a second test runs boot_language over
 * the real one. A variable that gives no usable code is passed over for the next, and the result
 * is empty when none gives one.
 */
#include "src/main/boot_language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/fake_env.h"

namespace ostel::shell {
namespace {

using test_env::EnvMap;
using test_env::fake_env;

struct BootLanguageCase {
  const char* what;
  EnvMap env;
  std::string expected;
};

TEST(BootLanguage, TakesTheFirstTwoByteLanguage) {
  // The value is cut at the first underscore, hyphen, at sign or full stop and counts only if two
  // lower-cased bytes are left: EN_us yields en, while fil_PH leaves the three bytes fil and
  // yields nothing.
  const BootLanguageCase cases[] = {
      {"all unset", {}, ""},
      {"LANGUAGE is not read", {{"LANGUAGE", "fa"}}, ""},
      {"C.UTF-8 gives nothing, LANG decides",
       {{"LC_ALL", "C.UTF-8"}, {"LANG", "fa_IR.UTF-8"}},
       "fa"},
      {"POSIX gives nothing", {{"LC_ALL", "POSIX"}, {"LANG", "de_DE"}}, "de"},
      {"LC_ALL first", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "fa_IR.UTF-8"}}, "en"},
      {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "ru_RU"}, {"LANG", "fa_IR"}}, "ru"},
      {"upper case folds", {{"LANG", "EN_us"}}, "en"},
      {"cut at hyphen", {{"LANG", "zh-Hant"}}, "zh"},
      {"cut at at sign", {{"LANG", "sr@latin"}}, "sr"},
      {"cut at full stop", {{"LANG", "fa.UTF-8"}}, "fa"},
      {"whole value", {{"LANG", "fa"}}, "fa"},
      {"three letters", {{"LANG", "fil_PH"}}, ""},
      {"leading blank is not trimmed", {{"LANG", " fa_IR"}}, ""},
      {"empty LC_ALL skipped", {{"LC_ALL", ""}, {"LANG", "fa_IR.UTF-8"}}, "fa"},
      {"non-UTF-8 LC_ALL skipped", {{"LC_ALL", "en_US.\xFF"}, {"LANG", "fa_IR.UTF-8"}}, "fa"},
      {"non-ASCII two bytes lower-cased", {{"LANG", "\xC3\x89_X"}}, "\xC3\xA9"},
      // Full lower-casing turns U+0130 into two characters, so this prefix is four bytes
      // (a simple mapping would give the two bytes "ia").
      {"full lower-casing",
       {{"LC_ALL",
         "\xC4\xB0"
         "a_X"},
        {"LANG", "de_DE"}},
       "de"},
  };
  for (const BootLanguageCase& c : cases) {
    EXPECT_EQ(boot_language_from(fake_env(c.env)), c.expected) << c.what;
  }
}

TEST(BootLanguage, ReadsTheProcessEnvironment) {
  // Without this, the empty result expected next would depend on the locale of the machine running
  // the test.
  const test_env::ScopedProcessEnv guard(test_env::kLocaleVariables);
  EXPECT_EQ(boot_language(), "");
  ASSERT_EQ(setenv("LANG", "fa_IR.UTF-8", 1), 0);
  ASSERT_EQ(setenv("LC_ALL", "en_US.ISO-8859-1\xE9", 1), 0);  // Latin-1 bytes: not text
  EXPECT_EQ(boot_language(), "fa");
}

}  // namespace
}  // namespace ostel::shell
