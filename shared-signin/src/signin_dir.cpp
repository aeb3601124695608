#include "shared-signin/src/signin_dir.h"

#include "base/utf8.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ostel::signin {

namespace {

// Unset and empty are told apart only where it matters: both count as "not given" here.
const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

}  // namespace

uint32_t signin_dir_hash(std::string_view bytes) {
  uint32_t h = 0x84222325u;
  for (char c : bytes) {
    h = (h ^ static_cast<uint8_t>(c)) * 0x1b3u;
  }
  return h;
}

std::filesystem::path signin_dir() {
  if (const char* explicit_dir = non_empty_env("OSTEL_SIGNIN_DIR")) {
    return std::filesystem::path(explicit_dir);
  }
  std::filesystem::path base;
  if (const char* runtime = non_empty_env("XDG_RUNTIME_DIR")) {
    base = runtime;
  } else if (const char* tmp = std::getenv("TMPDIR")) {
    base = tmp;  // used even when empty, as the other apps do
  } else {
    base = "/tmp";
  }
  std::string_view home;
  if (const char* value = std::getenv("HOME"); value != nullptr && base::is_valid_utf8(value)) {
    home = value;
  }
  char name[32];
  std::snprintf(name, sizeof name, "ostel-signin-%08x", signin_dir_hash(home));
  return base / name;
}

}  // namespace ostel::signin
