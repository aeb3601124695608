// Framework-internal: what an Application holds. GTK and WebKit members are touched on
// the main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/application.h"
#include "framework/channel_data_store.h"
#include "framework/command_channel.h"
#include "framework/glib_holders.h"
#include "framework/plugin.h"
#include "framework/window_record.h"

namespace ostel::fw {

struct Application::Impl {
  AppContext context;
  InvokeHandler handler;
  SetupHook setup;
  std::vector<std::unique_ptr<Plugin>> plugins;
  GRef<WebKitWebsiteDataManager> data_manager;
  GRef<WebKitWebContext> web_context;
  GUniquePtr<GMainLoop, g_main_loop_unref> loop;
  std::atomic<int> exit_status{0};
  std::atomic<bool> exit_requested{false};
  std::weak_ptr<Application> self;
  GRef<GTlsCertificate> test_trust_cert;  // set only in test builds

  // Main thread only.
  std::map<std::string, std::unique_ptr<WindowRecord>> windows;
  std::map<std::uint64_t, PendingReply> replies;
  std::uint64_t next_reply_id = 1;
  ChannelDataStore channel_data;

  // The check of each request runs under this lock (the tables are read-only).
  std::mutex access_mutex;

  WindowRecord* find(const std::string& label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  Plugin* plugin(std::string_view name) {
    for (auto& p : plugins)
      if (p->name() == name) return p.get();
    return nullptr;
  }
};

// Defined with the window code: builds the native window and its webview.
Result<WebviewWindow> build_window_on_main(Application& app, WindowOptions options);

}  // namespace ostel::fw
