/*
 * Checks the path functions as rules on text, and the lookup of base directories against an
 * environment made up by the test. In the fixture, vars holds the variables, env wraps them in a
 * DirEnv and resolve folds a value or an error into one string, so both outcomes can be compared
 * the same way. One test also writes a real user-dirs.dirs file to a temporary directory.
 */
#include "framework/plugins/path_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace ostel::fw::plugins {
namespace {

TEST(PathRules, Normalize) {
  // A `..` takes away the name before it, stays when a relative path has none left, and is dropped
  // at the root. In `a/../..` the first `..` removes `a` and the second remains, giving `..`;
  // `/a/b/../../..` stops at `/`.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//a//b/", "/a/b"},
      {"a/./b/../c", "a/c"},
      {"../../a", "../../a"},
      {"a/../..", ".."},
      {"/../a", "/a"},
      {"/a/b/../../..", "/"},
      {"a/", "a"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_path(in), out) << in;
}

TEST(PathRules, JoinConcatenatesAndResolveRestartsAtAbsoluteParts) {
  EXPECT_EQ(join_paths({"/a", "b", "../c"}), "/a/c");
  EXPECT_EQ(join_paths({"/a", "/b"}), "/a/b");  // an absolute part does not escape the first
  // Empty parts are skipped; the leading one does not make the result absolute.
  EXPECT_EQ(join_paths({"", "a", ""}), "a");
  EXPECT_EQ(join_paths({}), ".");
  EXPECT_EQ(resolve_paths("/work", {"a", "../b"}), "/work/b");
  // `/etc` discards both `/work` and `a`, and only `x` is added after it.
  EXPECT_EQ(resolve_paths("/work", {"a", "/etc", "x"}), "/etc/x");
  EXPECT_EQ(resolve_paths("/work", {}), "/work");
}

TEST(PathRules, BasenameDirnameExtnameIsAbsolute) {
  EXPECT_EQ(path_basename("/a/b.txt", std::nullopt).value(), "b.txt");
  EXPECT_EQ(path_basename("/a/b.txt", ".txt").value(), "b");
  EXPECT_EQ(path_basename("/a/.txt", ".txt").value(), ".txt");  // not cut down to nothing
  EXPECT_EQ(path_basename("a/b//", std::nullopt).value(), "b");
  // None of these ends in a real name: `a/..` ends in a step upwards, the others are empty, the
  // root or the current directory.
  for (const char* none : {"", "/", "a/..", "."}) {
    auto name = path_basename(none, std::nullopt);
    ASSERT_FALSE(name.ok()) << none;
    EXPECT_EQ(name.error(), "path `" + std::string(none) + "` has no file name");
  }

  EXPECT_EQ(path_dirname("/a/b").value(), "/a");
  // A direct child of the root has the root as parent and a lone name has `.`; the root itself has
  // none.
  EXPECT_EQ(path_dirname("/a").value(), "/");
  EXPECT_EQ(path_dirname("a").value(), ".");
  EXPECT_EQ(path_dirname("a//b/").value(), "a");
  EXPECT_EQ(path_dirname("/").error(), "path `/` has no parent directory");

  // Only the text after the last dot counts. A leading dot starts no extension, and a final dot
  // leaves it empty.
  EXPECT_EQ(path_extname("/a/b.tar.gz").value(), "gz");
  EXPECT_EQ(path_extname(".bashrc").error(), "path `.bashrc` has no extension");
  EXPECT_EQ(path_extname("a.").error(), "path `a.` has no extension");
  EXPECT_FALSE(path_extname("/").ok());

  EXPECT_TRUE(is_absolute_path("/x"));
  EXPECT_FALSE(is_absolute_path("x/y"));
  EXPECT_FALSE(is_absolute_path(""));
}

TEST(PathRules, BaseDirectoryNamesAndNumbersAgree) {
  // Goes from number to directory to name and back, so a directory whose name and number disagree
  // is caught. The numbers run from 1 to 23 without gaps; a new one means moving this bound and
  // the check for 24 below.
  for (long long n = 1; n <= 23; ++n) {
    auto directory = base_directory_from_number(n);
    ASSERT_TRUE(directory.has_value()) << n;
    EXPECT_EQ(base_directory_from_name(base_directory_name(*directory)), directory);
  }
  EXPECT_FALSE(base_directory_from_number(0).has_value());
  EXPECT_FALSE(base_directory_from_number(24).has_value());
  EXPECT_FALSE(base_directory_from_name("appdata").has_value());  // names are exact
}

class BaseDirectories : public ::testing::Test {
 protected:
  std::map<std::string, std::string> vars;
  DirEnv env() const {
    DirEnv e;
    // Reads vars at the time of the call, so a DirEnv must not outlive its fixture. A name that
    // was not set gives nullopt, which differs from one set to empty text.
    e.getenv = [this](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
    // Differs from every HOME used below, so a result shows which of the two it came from.
    e.home_fallback = "/home/fallback";
    e.executable_dir = "/opt/pelquin/bin";
    e.identifier = "io.ostel.desktop.pelquin";
    return e;
  }
  // Builds a fresh DirEnv on each call, so changes to vars take effect at once.
  std::string resolve(BaseDirectory d) const {
    auto r = resolve_base_directory(d, env());
    return r.ok() ? r.value() : "error: " + r.error();
  }
};

TEST_F(BaseDirectories, XdgDefaultsUnderHomeAndAppDirsNamedByIdentifier) {
  vars["HOME"] = "/home/u";
  EXPECT_EQ(resolve(BaseDirectory::Home), "/home/u");
  EXPECT_EQ(resolve(BaseDirectory::Data), "/home/u/.local/share");
  EXPECT_EQ(resolve(BaseDirectory::LocalData), "/home/u/.local/share");
  EXPECT_EQ(resolve(BaseDirectory::Config), "/home/u/.config");
  EXPECT_EQ(resolve(BaseDirectory::Cache), "/home/u/.cache");
  EXPECT_EQ(resolve(BaseDirectory::AppData), "/home/u/.local/share/io.ostel.desktop.pelquin");
  EXPECT_EQ(resolve(BaseDirectory::AppLocalData), "/home/u/.local/share/io.ostel.desktop.pelquin");
  EXPECT_EQ(resolve(BaseDirectory::AppConfig), "/home/u/.config/io.ostel.desktop.pelquin");
  EXPECT_EQ(resolve(BaseDirectory::AppCache), "/home/u/.cache/io.ostel.desktop.pelquin");
  EXPECT_EQ(resolve(BaseDirectory::AppLog), "/home/u/.local/share/io.ostel.desktop.pelquin/logs");
  EXPECT_EQ(resolve(BaseDirectory::Executable), "/home/u/.local/bin");
  EXPECT_EQ(resolve(BaseDirectory::Font), "/home/u/.local/share/fonts");
  EXPECT_EQ(resolve(BaseDirectory::Resource), "/opt/pelquin/bin");
  EXPECT_EQ(resolve(BaseDirectory::Temp), "/tmp");
  // Desktop has a default below the home directory, while Download and Runtime have none and
  // answer an error.
  EXPECT_EQ(resolve(BaseDirectory::Desktop), "/home/u/Desktop");
  EXPECT_EQ(resolve(BaseDirectory::Runtime),
            "error: the Runtime directory is not known on this system");
  EXPECT_EQ(resolve(BaseDirectory::Download),
            "error: the Download directory is not known on this system");
}

TEST_F(BaseDirectories, XdgVariablesWinOnlyWhenAbsolute) {
  vars["HOME"] = "";  // empty counts as unset: the account's home directory is used
  // The final slash must not be doubled when the identifier is appended.
  vars["XDG_DATA_HOME"] = "/data/";
  // A relative value is ignored, so AppConfig falls back to `.config` below the home directory, as
  // Cache does for its empty variable.
  vars["XDG_CONFIG_HOME"] = "relative/config";
  vars["XDG_CACHE_HOME"] = "";
  vars["XDG_RUNTIME_DIR"] = "/run/user/7";
  vars["TMPDIR"] = "/var/tmp";
  EXPECT_EQ(resolve(BaseDirectory::Home), "/home/fallback");
  EXPECT_EQ(resolve(BaseDirectory::AppData), "/data/io.ostel.desktop.pelquin");
  EXPECT_EQ(resolve(BaseDirectory::AppConfig), "/home/fallback/.config/io.ostel.desktop.pelquin");
  EXPECT_EQ(resolve(BaseDirectory::Cache), "/home/fallback/.cache");
  EXPECT_EQ(resolve(BaseDirectory::Runtime), "/run/user/7");
  EXPECT_EQ(resolve(BaseDirectory::Temp), "/var/tmp");
}

TEST_F(BaseDirectories, UserDirsFileNamesTheSpecialDirectories) {
  // The process id keeps test processes that run at the same time apart.
  auto root =
      std::filesystem::temp_directory_path() / ("ostel-userdirs-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "cfg");
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before the lookups read it. `$HOME` in it stands for the value in vars, not for the real home.
  std::ofstream(root / "cfg" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                    "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                                    "XDG_MUSIC_DIR=\"/srv/music\"\n"
                                                    "XDG_VIDEOS_DIR=\"$HOME/\"\n"
                                                    "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  vars["HOME"] = "/home/u";
  vars["XDG_CONFIG_HOME"] = (root / "cfg").string();
  EXPECT_EQ(resolve(BaseDirectory::Download), "/home/u/Downloads");
  EXPECT_EQ(resolve(BaseDirectory::Audio), "/srv/music");
  // The entry in the file wins over the default `/home/u/Desktop`.
  EXPECT_EQ(resolve(BaseDirectory::Desktop), "/home/u/Schreibtisch");
  // A directory set to the home directory itself is switched off.
  EXPECT_EQ(resolve(BaseDirectory::Video),
            "error: the Video directory is not known on this system");
  std::filesystem::remove_all(root);
}

TEST_F(BaseDirectories, AppDirectoriesNeedAnIdentifier) {
  vars["HOME"] = "/home/u";
  // Changed on a copy and passed on directly, since the resolve helper would build a new DirEnv
  // with the identifier in it.
  DirEnv e = env();
  e.identifier.clear();
  auto r = resolve_base_directory(BaseDirectory::AppData, e);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the application has no identifier");
}

}  // namespace
}  // namespace ostel::fw::plugins
