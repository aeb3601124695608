/*
 * Both commands test the calling window's label and page address first and answer an error on a
 * mismatch, so a refused call changes nothing.
 */
#include "src/main/gate_commands.h"

#include "src/common/addresses.h"

namespace ostel::shell {

fw::Result<fw::Json> gate_command(const fw::WebviewWindow& window,
                                  std::string_view caller_address) {
  if (!is_own_main_page(window.label(), caller_address)) {
    return fw::Error{"gate: not the application's own page"};
  }
  // Showing can fail by itself; that error goes back to the page unchanged.
  auto shown = window.show();
  if (!shown) return fw::Error{shown.error()};
  return fw::Json(nullptr);
}

fw::Result<fw::Json> app_ready_command(const fw::WebviewWindow& window,
                                       std::string_view caller_address) {
  if (!is_own_main_page(window.label(), caller_address)) {
    return fw::Error{"ready: not the application's own page"};
  }
  return fw::Json(nullptr);
}

}  // namespace ostel::shell
