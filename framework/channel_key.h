// The per-process random key that every command request must carry.
#pragma once

#include <string>

#include "framework/result.h"

namespace ostel::fw {

// 32 random bytes from getrandom, as 64 lower-case hexadecimal digits.
Result<std::string> make_channel_key();

}  // namespace ostel::fw
