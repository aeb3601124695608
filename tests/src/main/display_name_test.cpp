/*
 * Pins how the app chooses between its Latin and its Persian display name, and which tags
 * is_persian_locale accepts. A table runs app_display_name_from over fake environments, one test
 * runs app_display_name over the real one, and two lists check tags directly. The locale comes
 * from LC_ALL, LC_MESSAGES or LANG, in that order; LANGUAGE can override it, but not when the
 * locale is unset, C or POSIX.
 */
#include "src/main/display_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/fake_env.h"

namespace ostel::shell {
namespace {

using test_env::EnvMap;
using test_env::fake_env;

const std::string kPelquin = "Pelquin";
// Velnarik in Persian letters, spelled by code point.
const std::string kVelnarik = "\u0648\u0644\u0646\u0627\u0631\u06CC\u06A9";

struct DisplayNameCase {
  const char* what;
  EnvMap env;
  std::string expected;
};

TEST(AppDisplayName, ChoosesTheNameFromTheEnvironment) {
  // LANGUAGE is split at colons and its first entry that is not blank decides: " : \t:: fa :en"
  // gives three blank entries, then fa, so en is not reached. If all are blank, the locale
  // decides. The C rule is case-sensitive: C.UTF-8 shuts LANGUAGE out, while c.UTF-8 lets its fa
  // through.
  const DisplayNameCase cases[] = {
      {"nothing set", {}, kPelquin},
      {"LANG Persian", {{"LANG", "fa_IR.UTF-8"}}, kVelnarik},
      {"LANG English", {{"LANG", "en_US.UTF-8"}}, kPelquin},
      {"C rule before LANGUAGE", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "fa"}}, kPelquin},
      {"exactly C", {{"LANG", "C"}, {"LANGUAGE", "fa"}}, kPelquin},
      {"exactly POSIX", {{"LC_ALL", "POSIX"}, {"LANGUAGE", "fa"}}, kPelquin},
      {"trimmed C", {{"LANG", " C \t"}, {"LANGUAGE", "fa"}}, kPelquin},
      {"only LANGUAGE", {{"LANGUAGE", "fa"}}, kPelquin},
      {"first LANGUAGE entry decides", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fa:en"}}, kVelnarik},
      {"later LANGUAGE entries never count",
       {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "en:fa"}},
       kPelquin},
      {"LANGUAGE over a Persian locale", {{"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", "en"}}, kPelquin},
      {"LANGUAGE leading colon", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ":fa:en"}}, kVelnarik},
      {"LANGUAGE blank entries",
       {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", " : \t:: fa :en"}},
       kVelnarik},
      {"LANGUAGE blanks and colons only, locale Persian",
       {{"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", " : :\t:"}},
       kVelnarik},
      {"LANGUAGE blanks and colons only, locale English",
       {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", " : :\t:"}},
       kPelquin},
      {"LANGUAGE empty", {{"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", ""}}, kVelnarik},
      {"blank LC_ALL counts as not given",
       {{"LC_ALL", "  \t"}, {"LC_MESSAGES", "fa_IR"}},
       kVelnarik},
      {"LC_ALL comes first", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "fa_IR.UTF-8"}}, kPelquin},
      {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "fa_IR"}, {"LANG", "en_US.UTF-8"}}, kVelnarik},
      {"non-UTF-8 LC_ALL counts as unset",
       {{"LC_ALL", "en_US.\xFF"}, {"LANG", "fa_IR.UTF-8"}},
       kVelnarik},
      {"non-UTF-8 LANGUAGE counts as unset",
       {{"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", "en\xC0"}},
       kVelnarik},
      {"lower-case c is tested itself", {{"LANG", "c"}}, kPelquin},
      {"lower-case c with LANGUAGE fa", {{"LANG", "c"}, {"LANGUAGE", "fa"}}, kVelnarik},
      {"lower-case posix with LANGUAGE fa", {{"LC_ALL", "posix"}, {"LANGUAGE", "fa"}}, kVelnarik},
      {"c. is not the C rule", {{"LANG", "c.UTF-8"}, {"LANGUAGE", "fa"}}, kVelnarik},
  };
  for (const DisplayNameCase& c : cases) {
    EXPECT_EQ(app_display_name_from(fake_env(c.env)), c.expected) << c.what;
  }
}

TEST(AppDisplayName, ReadsTheProcessEnvironment) {
  // An inherited LC_ALL or LANGUAGE would otherwise outrank the LANG set next.
  const test_env::ScopedProcessEnv guard(test_env::kLocaleVariables);
  ASSERT_EQ(setenv("LANG", "fa_IR.UTF-8", 1), 0);
  EXPECT_EQ(app_display_name(), kVelnarik);
  // LANG stays Persian, so the new name comes from LANGUAGE alone, and the second call must read
  // the environment afresh.
  ASSERT_EQ(setenv("LANGUAGE", "en", 1), 0);
  EXPECT_EQ(app_display_name(), kPelquin);
}

TEST(IsPersianLocale, TagsThatNamePersian) {
  // Letter case and surrounding white space do not matter, a no-break space (C2 A0) included. That
  // literal is split before fa because f and a are hex digits and would be read as part of the
  // escape.
  for (const std::string_view tag : {"fa", "FA_ir", "Fa-IR", "fa@calendar", "fa.UTF-8", "fas",
                                     "per", "pes_IR", "prs_AF", "PRS", " fa_IR\n",
                                     "\xC2\xA0"
                                     "fa"}) {
    EXPECT_TRUE(is_persian_locale(tag)) << tag;
  }
}

TEST(IsPersianLocale, TagsThatDoNot) {
  // The part before the first separator must match as a whole, so persian and fad fail although
  // they begin with per and fa. In -fa and _fa that part is empty, and the blank in fa IR is no
  // separator.
  for (const std::string_view tag :
       {"persian", "farsi", "f", "ir", "-fa", "_fa", "", "   ", "en_US", "fa IR", "fad",
        "\xEF\xBD\x86\xEF\xBD\x81" /* full-width fa */}) {
    EXPECT_FALSE(is_persian_locale(tag)) << tag;
  }
}

}  // namespace
}  // namespace ostel::shell
