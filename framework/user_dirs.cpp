#include "framework/user_dirs.h"

#include <glib.h>

#include <cstdlib>

namespace ostel::fw {
namespace {

std::string home_dir() {
  // HOME first, as the XDG rules say; GLib's answer (the password database) otherwise.
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  return g_get_home_dir();
}

std::string base_dir(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // A relative path is invalid by the XDG rules and is ignored.
  if (value && value[0] == '/') return value;
  return home_dir() + "/" + fallback;
}

}  // namespace

std::string app_data_dir(const std::string& identifier) {
  return base_dir("XDG_DATA_HOME", ".local/share") + "/" + identifier;
}

std::string app_cache_dir(const std::string& identifier) {
  return base_dir("XDG_CACHE_HOME", ".cache") + "/" + identifier;
}

}  // namespace ostel::fw
