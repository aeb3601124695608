// Operating-system errors in the system's display form.
#pragma once

#include <string>

namespace ostel::signin {

// "<strerror text> (os error N)"
std::string os_error_text(int error_number);

}  // namespace ostel::signin
