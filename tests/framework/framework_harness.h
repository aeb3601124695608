// Runs a real application with real webviews until the pages have reported what the test
// waits for, or a time-out passes. Pages report by invoking "report" with a JSON value.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/application.h"

namespace ostel::fw::testing {

// A Brotli stream of text, as the asset table stores pages.
std::vector<std::uint8_t> brotli(const std::string& text);

// An HTML page whose script runs body; report(value) sends value to the test.
std::string page(const std::string& body, const std::string& head = "");

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Pages by path ("/index.html"), the command keys that local pages of windows "main"
  // and "win-*" may invoke ("report" is always among them).
  AppContext make_context(const std::map<std::string, std::string>& pages,
                          std::vector<std::string> allowed = {});
  // Builds the application: "report" goes to reports; any other command to on_command.
  void build(AppContext context, SetupHook setup = nullptr);
  // Runs the loop until done() holds (checked after every report and every 20 ms) or the
  // time-out passes. True when done() held.
  bool run_until(std::function<bool()> done, int timeout_ms = 20000);

  // A window on an app-asset page.
  static WindowOptions local_window(const std::string& label, const std::string& path);

  std::shared_ptr<Application> app;
  std::vector<Json> reports;
  std::function<bool(CommandRequest&)> on_command;
  std::string temp_dir;

 private:
  std::function<bool()> done_;
  std::vector<std::vector<std::uint8_t>> page_bytes_;
};

}  // namespace ostel::fw::testing
