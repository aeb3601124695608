// The shell's page script, compiled in from bridge.js.
#pragma once

#include <string_view>

namespace ostel::page_script {

std::string_view bridge_script();

}  // namespace ostel::page_script
