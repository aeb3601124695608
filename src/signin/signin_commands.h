// The page's five sign-in commands. The dispatcher supplies the calling window, the calling
// document's address and the page's text argument; each body answers once: a JSON value, or a
// failure text that rejects the page's call.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "framework/command_request.h"
#include "framework/webview_window.h"
#include "src/signin/signin_jobs.h"

namespace ostel::shell {

// Inline on the main thread: {"signed_in": true|false}, or "no".
base::Result<fw::Json> signin_state_command(const fw::WebviewWindow& window,
                                            std::string_view caller_address);

// Tasks: true (false while the shared sign-in is off), or a failure code.
base::Result<fw::Json> signin_mint_command(const fw::WebviewWindow& window,
                                           std::string_view caller_address, std::string access);
base::Result<fw::Json> signin_share_command(const fw::WebviewWindow& window,
                                            std::string_view caller_address, std::string ticket);

// Tasks: whether a record was removed (false while the shared sign-in is off), or a code.
base::Result<fw::Json> signin_forget_command();
base::Result<fw::Json> signin_forget_here_command(const fw::WebviewWindow& window,
                                                  std::string_view caller_address);

// The forget job on the blocking pool, awaited; false at once while the switch is off.
SigninJobResult run_forget_worker();

}  // namespace ostel::shell
