// The gate and ready commands: only the main window showing a page of the app host may
// show itself, or say that its page is ready.
#pragma once

#include <string_view>

#include "framework/command_request.h"
#include "framework/result.h"
#include "framework/webview_window.h"

namespace ostel::shell {

// ostel_gate_open and ostel_gate_show: shows the calling window, and nothing else.
fw::Result<fw::Json> gate_command(const fw::WebviewWindow& window, std::string_view caller_address);

// ostel_app_ready: an acknowledgement only.
fw::Result<fw::Json> app_ready_command(const fw::WebviewWindow& window,
                                       std::string_view caller_address);

}  // namespace ostel::shell
