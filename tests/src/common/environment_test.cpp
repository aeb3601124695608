/*
 * Checks that env_text returns a value only for a variable that is set and holds valid UTF-8,
 * first through an injected lookup, then through the real process environment.
 */
#include "src/common/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/fake_env.h"

namespace ostel::shell {
namespace {

using test_env::fake_env;

TEST(EnvText, InjectedLookup) {
  const EnvLookup lookup = fake_env({{"LANG", "fa_IR.UTF-8"}, {"EMPTY", ""}, {"RAW", "fa\xFF"}});
  EXPECT_EQ(env_text(lookup, "LANG"), "fa_IR.UTF-8");
  EXPECT_EQ(env_text(lookup, "EMPTY"), "");  // set but empty is still set
  EXPECT_EQ(env_text(lookup, "RAW"), std::nullopt);
  EXPECT_EQ(env_text(lookup, "UNSET"), std::nullopt);
}

TEST(EnvText, ProcessEnvironment) {
  // The next check counts on the variable starting unset, whatever the test run inherited.
  const test_env::ScopedProcessEnv guard({"OSTEL_TEST_ENV_TEXT"});
  EXPECT_EQ(env_text("OSTEL_TEST_ENV_TEXT"), std::nullopt);

  ASSERT_EQ(setenv("OSTEL_TEST_ENV_TEXT", "\xD9\x81\xD8\xA7 ok", 1), 0);
  EXPECT_EQ(env_text("OSTEL_TEST_ENV_TEXT"), "\xD9\x81\xD8\xA7 ok");

  // E9 opens a three-byte UTF-8 sequence, but FE occurs nowhere in UTF-8, so the whole value is
  // refused.
  ASSERT_EQ(setenv("OSTEL_TEST_ENV_TEXT", "fa_IR.\xE9\xFE", 1), 0);
  EXPECT_EQ(process_env("OSTEL_TEST_ENV_TEXT"), "fa_IR.\xE9\xFE");  // the raw bytes are there
  EXPECT_EQ(env_text("OSTEL_TEST_ENV_TEXT"), std::nullopt);         // but are no text
}

}  // namespace
}  // namespace ostel::shell
