/*
 * Runs a table of environment settings to check that data and cache paths use an absolute XDG
 * directory and otherwise fall back to fixed places under HOME.
 */
#include "framework/user_dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ostel::fw {
namespace {

TEST(UserDirsTest, DataAndCacheDirectoriesFollowXdgAndElseHome) {
  struct Case {
    const char* xdg;  // nullptr: unset
    std::string data;
    std::string cache;
  };
  setenv("HOME", "/home/tester", 1);
  const Case cases[] = {
      {nullptr, "/home/tester/.local/share/io.x.app", "/home/tester/.cache/io.x.app"},
      {"", "/home/tester/.local/share/io.x.app", "/home/tester/.cache/io.x.app"},
      {"relative/dir", "/home/tester/.local/share/io.x.app", "/home/tester/.cache/io.x.app"},
      {"/xdg", "/xdg/io.x.app", "/xdg/io.x.app"},
  };
  for (const auto& c : cases) {
    // A null entry has to unset both variables, because an earlier row or the calling environment
    // may have left values in them.
    if (c.xdg) {
      setenv("XDG_DATA_HOME", c.xdg, 1);
      setenv("XDG_CACHE_HOME", c.xdg, 1);
    } else {
      unsetenv("XDG_DATA_HOME");
      unsetenv("XDG_CACHE_HOME");
    }
    EXPECT_EQ(app_data_dir("io.x.app"), c.data) << (c.xdg ? c.xdg : "unset");
    EXPECT_EQ(app_cache_dir("io.x.app"), c.cache) << (c.xdg ? c.xdg : "unset");
  }
}

}  // namespace
}  // namespace ostel::fw
