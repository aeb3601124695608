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
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/glib_ptr.h"
#include "framework/application.h"
#include "framework/channel_data_store.h"
#include "framework/plugin.h"
#include "url/url.h"

namespace ostel::fw {

// The framework's GTK and WebKit code holds every object it keeps through these.
using base::adopt_gref;
using base::GCharPtr;
using base::GErrorPtr;
using base::GRef;
using base::GUniquePtr;
using base::GWeak;
using base::ref_gref;
using base::sink_gref;

struct WindowRecord {
  std::string label;
  GRef<GtkWindow> window;
  GRef<WebKitWebView> webview;
  GRef<WebKitUserContentManager> content;
  std::vector<WindowEventHook> hooks;
  ResourceTable resources;
  // The page's event listeners: event name -> listener ids. A new page starts with none.
  std::map<std::string, std::set<std::uint64_t>> listeners;
  // While website data is being cleared, a navigation waits for the clear to finish.
  bool clearing = false;
  std::optional<std::string> deferred_navigation;
  std::set<std::string> trusted_hosts;  // hosts the test certificate was allowed for
  // The last address a request of this window came from, parsed once: a page can make its
  // address long, and a window sends many requests from one address.
  std::optional<std::string> caller_address;
  std::optional<url::Url> caller_url;
  gulong drag_drop_handler = 0;        // 0 when the window's switch is off
  std::pair<int, int> min_size{0, 0};  // the minimum size given when it was built
  // The size the last set_inner_size asked for, raised to the minimum size as GTK will,
  // until center() uses it: a shown window takes a new size only once the X server has
  // applied it, and until then GTK answers the old one.
  std::optional<std::pair<int, int>> requested_size;
};

// A request's answer as the framework delivers it.
struct Answer {
  bool ok = true;
  Json value;
  std::string error;
};

// A request waiting for its answer: WebKit's reply handle, the script context to make the
// answer in, and a weak check on the view that sent it.
struct PendingReply {
  GUniquePtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
  GRef<JSCContext> js;
  std::unique_ptr<GWeak<WebKitWebView>> view;
  std::string webview_label;
};

class Responder::Sink {
 public:
  Sink(std::weak_ptr<Application> app, std::uint64_t reply_id, std::string command);
  // An unanswered request is rejected here, so no page promise is left pending.
  ~Sink();
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // False when the request was already answered (the answer is then dropped).
  bool answer(Answer answer);
  bool answered() const { return answered_.load(); }

 private:
  void send(Answer answer);
  std::weak_ptr<Application> app_;
  std::uint64_t reply_id_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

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

// Defined with the command channel. The transport runs in a script world of its own, the
// only world where the message handler exists; the page's side runs in the page's world.
inline constexpr const char* kChannelHandlerName = "__ostel_ipc__";
inline constexpr const char* kChannelWorldName = "ostel-channel";
std::string transport_script();
std::string page_channel_script();
void connect_command_channel(Application& app, WindowRecord& record);
void deliver_answer(Application::Impl& impl, std::uint64_t reply_id, Answer answer);
// Runs listeners of event in one webview's main frame.
// payload_json: the payload's compact JSON text.
void dispatch_event(WindowRecord& record, const std::string& event,
                    const std::string& payload_json);
// nlohmann's dump, with invalid UTF-8 replaced instead of thrown.
std::string dump_json(const Json& value);

}  // namespace ostel::fw
