/*
 * Copies variables out of the process environment and filters them through a UTF-8 check.
 */
#include "src/common/environment.h"

#include <cstdlib>

#include "base/utf8.h"

namespace ostel::shell {

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

std::optional<std::string> env_text(const EnvLookup& lookup, const char* name) {
  std::optional<std::string> value = lookup(name);
  // An empty value passes the check, so set-but-empty comes back as an empty string, not as unset.
  if (!value || !base::is_valid_utf8(*value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> env_text(const char* name) { return env_text(process_env, name); }

}  // namespace ostel::shell
