// The page language handed to the panel at start: two bytes of lower-cased text, or empty.
#pragma once

#include <string>

#include "src/common/environment.h"

namespace ostel::shell {

std::string boot_language();
std::string boot_language_from(const EnvLookup& lookup);

}  // namespace ostel::shell
