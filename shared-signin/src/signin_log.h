// The shared sign-in's one-line log on standard error.
#pragma once

#include <string_view>

namespace ostel::signin {

// One line on standard error: "[ostel-signin] " and the message.
void signin_log(std::string_view message);

}  // namespace ostel::signin
