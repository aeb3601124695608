// Calls a script function in a real web view and waits for its answer, turning the loop.
#pragma once

#include <map>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace ostel::test {

struct ScriptAnswer {
  bool finished = false;             // false: the time-out passed first
  std::optional<std::string> error;  // the script threw or could not run
  bool undefined = false;
  std::optional<std::string> string;  // the value, when it is a string
  std::string json;                   // the value as JSON; empty when it has none
};

// Runs body as an async function in the main frame of view; each entry of string_args is a
// parameter of that name holding its text.
ScriptAnswer call_in_page(WebKitWebView* view, const std::string& body,
                          const std::map<std::string, std::string>& string_args,
                          int timeout_ms = 10000);

}  // namespace ostel::test
