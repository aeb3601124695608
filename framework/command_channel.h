// Framework-internal: the command channel's WebKit side as the rest of the framework uses
// it: answers on their way to a page, the channel's scripts, events to pages.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/application.h"
#include "framework/command_request.h"
#include "framework/glib_holders.h"
#include "framework/window_record.h"

namespace ostel::fw {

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

// The transport runs in a script world of its own, the only world where the message
// handler exists; the page's side runs in the page's world.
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
