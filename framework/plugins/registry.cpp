/*
 * Builds a list with one plugin from each of nine factories, in a fixed order, and passes sole
 * ownership of them to the caller through the unique pointers.
 */
#include "framework/plugin.h"

namespace ostel::fw {

std::vector<std::unique_ptr<Plugin>> make_core_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(make_path_plugin());
  plugins.push_back(make_event_plugin());
  plugins.push_back(make_window_plugin());
  plugins.push_back(make_webview_plugin());
  plugins.push_back(make_app_plugin());
  plugins.push_back(make_resources_plugin());
  plugins.push_back(make_image_plugin());
  plugins.push_back(make_menu_plugin());
  plugins.push_back(make_channel_data_plugin());
  return plugins;
}

}  // namespace ostel::fw
