// A web view for testing the page script: each load runs a test prefix and the shell's
// bridge script at document start in the main frame, as the shell does.
#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace ostel::test {

class PageView {
 public:
  PageView();
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  // The script that runs before the bridge script on every later load.
  void set_prefix(std::string prefix) { prefix_ = std::move(prefix); }

  // Loads an empty page at `address` and waits until it has loaded. Navigations that the
  // page starts itself are recorded and refused.
  void load(const std::string& address);

  // Runs `body` as an async function in the page and answers its result: a string as it
  // is, anything else as JSON. The function gets one string parameter, `text`.
  std::string run(const std::string& body, const std::string& text = "");

  // Addresses of the navigations that pages started, since the last call.
  std::vector<std::string> take_navigations();

  struct State;

 private:
  std::string prefix_;
  std::unique_ptr<State> state_;
};

}  // namespace ostel::test
