// The product name the shell shows: Latin script, or Persian script for Persian users.
#pragma once

#include <string>
#include <string_view>

#include "src/common/environment.h"

namespace ostel::shell {

// The display name chosen from LANGUAGE, LC_ALL, LC_MESSAGES and LANG of the process.
std::string app_display_name();
std::string app_display_name_from(const EnvLookup& lookup);

// True when a language tag or locale value (fa_IR.UTF-8, pes, fa@modifier, ...) names Persian.
bool is_persian_locale(std::string_view tag);

}  // namespace ostel::shell
