// Core plugins: each answers the commands "plugin:<name>|<command>".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/command_request.h"
#include "framework/result.h"

namespace ostel::fw {

class Application;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs once while the application is built; an error fails the build.
  virtual Result<void> initialize(Application& /*app*/) { return {}; }
  // Runs on the main thread for an admitted request. False when the plugin has no such
  // command (the framework then answers "Command {} not found"); otherwise the plugin has
  // answered the request or will answer it.
  virtual bool invoke(Application& app, const std::string& command, CommandRequest& request) = 0;
};

// The core plugins in their registration order: path, event, window, webview, app,
// resources, image, menu; then the channel-data plugin.
std::vector<std::unique_ptr<Plugin>> make_core_plugins();

// Each core plugin's factory, one per file under framework/plugins/.
std::unique_ptr<Plugin> make_path_plugin();
std::unique_ptr<Plugin> make_event_plugin();
std::unique_ptr<Plugin> make_window_plugin();
std::unique_ptr<Plugin> make_webview_plugin();
std::unique_ptr<Plugin> make_app_plugin();
std::unique_ptr<Plugin> make_resources_plugin();
std::unique_ptr<Plugin> make_image_plugin();
std::unique_ptr<Plugin> make_menu_plugin();
std::unique_ptr<Plugin> make_channel_data_plugin();

}  // namespace ostel::fw
