/*
 * Gives the embedded script's bytes out as text, without copying them.
 */
#include "page-script/page_script.h"

#include <cstdint>
#include <span>

namespace ostel::page_script {

extern const std::span<const std::uint8_t> bridge_js;

std::string_view bridge_script() {
  return {reinterpret_cast<const char*>(bridge_js.data()), bridge_js.size()};
}

}  // namespace ostel::page_script
