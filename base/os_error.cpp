#include "base/os_error.h"

#include <cstring>

namespace ostel::base {

std::string os_error_text(int error_number) {
  char buffer[256] = {};
  // The GNU strerror_r returns the text, which need not be in the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace ostel::base
