// The shell's command dispatcher: the framework's one invoke handler. It recognises the
// commands of the command table, supplies their inputs, reads their arguments, runs them
// inline or as a task, and answers every request it takes exactly once.
#pragma once

#include <string_view>

#include "framework/ipc.h"
#include "framework/webview_window.h"
#include "url/url.h"

namespace ostel::shell {

// Registered with the application builder; holds no data of its own.
bool invoke_handler_entry(fw::CommandRequest request);

// True when the name belongs to the command table: the request has then been answered, or
// a task that will answer it has been started. False for any other name, and for a table
// command whose body does not exist yet: the request is released unanswered and the
// framework answers "Command {} not found".
bool dispatch_invoke(fw::CommandRequest request);

// True when the window is labelled "main" and its current URL is https on the host of
// `panel_address`. From a task it waits for the URL through the main thread.
bool is_own_main_page(const fw::WebviewWindow& window);

// The rule of is_own_main_page for a label and a current URL, against a panel address:
// port, user info, path, query and fragment are not compared; the hosts are compared as
// the URL parser writes them.
inline bool is_own_main_page_at(std::string_view label, std::string_view current_url,
                                std::string_view panel_address) {
  if (label != "main") return false;
  const auto panel = url::parse(panel_address);
  const auto current = url::parse(current_url);
  if (!panel || !current) return false;
  if (current->scheme() != "https") return false;
  return current->has_host() == panel->has_host() && current->hostname() == panel->hostname();
}

}  // namespace ostel::shell
