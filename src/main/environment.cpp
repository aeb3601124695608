/*
 * Reads environment variables through a lookup the caller can replace; env_text treats a value
 * that is not valid UTF-8 like an unset one.
 */
#include "src/main/environment.h"

#include <cstdlib>

#include "src/main/unicode_text.h"

namespace ostel::shell {

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  // Copied, because a later setenv may invalidate the text getenv points to.
  return std::string(value);
}

std::optional<std::string> env_text(const EnvLookup& lookup, const char* name) {
  std::optional<std::string> value = lookup(name);
  if (!value || !is_valid_utf8(*value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> env_text(const char* name) { return env_text(process_env, name); }

}  // namespace ostel::shell
