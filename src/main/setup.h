// The setup step: runs once on the main thread when the event loop starts and builds the
// main window.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "framework/application.h"

namespace ostel::shell {

base::Result<void> setup_app(const std::shared_ptr<fw::Application>& app, std::string display_name,
                             std::string_view start_address);

// "window.__OSL_PANEL_URL=<start>;\nwindow.__OSL_BOOT_LANG=<lang>;\n" + the page script.
std::string main_page_script(std::string_view start_address, std::string_view boot_language);

}  // namespace ostel::shell
