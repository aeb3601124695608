/*
 * Calls the path commands from the page and compares their JSON answers, both results and
 * rejection texts, with exact values. Every row goes through the harness function invoke, so
 * reading the arguments is tested along with the path rules. The expected directories are built
 * from the working directory and the temporary home of this process.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/framework/plugins/page_harness.h"

namespace ostel::test {
namespace {

TEST(PathPlugin, EveryCommandAnswersThroughTheChannel) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string command;
    Json args;
    Json want;
  };
  // A directory may be given by name or by number: 16 answers the cache directory named by the
  // identifier. An optional `path` is appended below the directory, as in the AppData row.
  const std::vector<Case> cases{
      {"basename", {{"path", "/a/b.png"}, {"ext", ".png"}}, "b"},
      {"dirname", {{"path", "/a/b.png"}}, "/a"},
      {"extname", {{"path", "/a/b.png"}}, "png"},
      {"is_absolute", {{"path", "a/b"}}, false},
      {"join", {{"paths", {"/a", "b", "../c"}}}, "/a/c"},
      {"normalize", {{"path", "/a/./b/../c/"}}, "/a/c"},
      {"resolve", {{"paths", {"x", "y"}}}, cwd + "/x/y"},
      {"resolve_directory",
       {{"directory", "AppData"}, {"path", "db/state.json"}},
       test_home() + "/.local/share/io.ostel.desktop.pelquin/db/state.json"},
      {"resolve_directory", {{"directory", 16}}, test_home() + "/.cache/io.ostel.desktop.pelquin"},
      {"resolve_directory",
       {{"directory", "AppConfig"}},
       test_home() + "/.config/io.ostel.desktop.pelquin"},
  };
  for (const auto& c : cases) {
    auto answer = invoke("plugin:path|" + c.command, c.args);
    // A refused command ends the test here, while a wrong value lets the remaining rows run.
    ASSERT_TRUE(answer.ok) << c.command << " " << c.args.dump() << ": " << answer.error;
    EXPECT_EQ(answer.value, c.want) << c.command << " " << c.args.dump();
  }
}

TEST(PathPlugin, FailuresAnswerTheirText) {
  // Bad arguments are reported with the argument and the command named. The extname row has valid
  // arguments, so the text of the path rule itself comes back without that prefix.
  const std::vector<std::pair<std::pair<std::string, Json>, std::string>> cases{
      {{"basename", Json::object()},
       "invalid args `path` for command `basename`: command basename missing required key path"},
      {{"join", {{"paths", "/a"}}},
       "invalid args `paths` for command `join`: invalid type: string \"/a\", expected a "
       "sequence"},
      {{"extname", {{"path", "/a/.profile"}}}, "path `/a/.profile` has no extension"},
      {{"resolve_directory", {{"directory", "Nowhere"}}},
       "invalid args `directory` for command `resolve_directory`: invalid value: string "
       "\"Nowhere\", expected a base directory number or name"},
      {{"resolve_directory", {{"directory", true}}},
       "invalid args `directory` for command `resolve_directory`: invalid type: boolean `true`, "
       "expected a base directory number or name"},
  };
  for (const auto& [call, want] : cases) {
    auto answer = invoke("plugin:path|" + call.first, call.second);
    ASSERT_FALSE(answer.ok) << call.first;
    EXPECT_EQ(answer.error, want);
  }
}

}  // namespace
}  // namespace ostel::test
