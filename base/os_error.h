// The operating system's error text as pages see it.
#pragma once

#include <string>

namespace ostel::base {

// The system's description of the error, then " (os error N)".
std::string os_error_text(int error_number);

}  // namespace ostel::base
