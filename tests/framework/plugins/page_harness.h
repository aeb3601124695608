// A real application with a real window and webview for the plugin tests: each test
// process builds the shell's own AppContext, opens the window "main" on a local page and
// runs the tests inside the GTK loop. Commands travel the real way: the page's
// window.__OSTEL_API__.core.invoke, the command channel, the access check, the plugin.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/application.h"
#include "tests/support/loop_runner.h"

namespace ostel::test {

using Json = nlohmann::json;

struct PageAnswer {
  bool ok = false;
  Json value;         // when ok
  std::string error;  // the rejection text otherwise
};

fw::Application& app();
// The temporary home of this test process (HOME and the XDG variables point into it).
const std::string& test_home();

// Runs an async function body in the page of window label; args is visible there as
// `args` (a parsed JSON value). Answers what the body returns, as JSON.
Json run_in_page(const std::string& body, const Json& args = nullptr,
                 const std::string& label = "main");

// Invokes a command from the page of window label, with a JSON object of arguments.
PageAnswer invoke(const std::string& command, const Json& args = Json::object(),
                  const std::string& label = "main");
// The same with a raw-bytes payload (a Uint8Array).
PageAnswer invoke_bytes(const std::string& command, const std::vector<std::uint8_t>& bytes);

// Opens another window on the local page and waits until its page can invoke.
void open_window(const std::string& label, const std::string& title);

}  // namespace ostel::test
