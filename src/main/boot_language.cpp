#include "src/main/boot_language.h"

#include <optional>
#include <string_view>

#include "src/main/unicode_text.h"

namespace ostel::shell {

std::string boot_language_from(const EnvLookup& lookup) {
  // LANGUAGE is not read here, and nothing is trimmed: the page gets the plain language of
  // the first locale variable that has a two-byte one (C, POSIX and C.UTF-8 have none).
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::optional<std::string> value = env_text(lookup, name);
    if (!value) {
      continue;
    }
    const std::string_view prefix =
        std::string_view(*value).substr(0, value->find_first_of("_.-@"));
    std::string lowered = to_lower_case(prefix);
    if (lowered.size() == 2) {
      return lowered;
    }
  }
  return {};
}

std::string boot_language() { return boot_language_from(process_env); }

}  // namespace ostel::shell
