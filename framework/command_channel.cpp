// The command channel's WebKit glue: the scripts of both worlds, the native end of WebKit's
// script messages with reply, the access check and routing of each request, and the
// delivery of answers and events. The protocol itself lives in channel_request.
#include <cstdint>
#include <cstdio>
#include <span>

#include "base/utf8.h"
#include "framework/access.h"
#include "framework/application_impl.h"
#include "framework/channel_request.h"
#include "framework/compat.h"
#include "framework/main_thread.h"
#include "url/url.h"

namespace ostel::fw {

// Embedded from channel_transport.js and channel_page.js.
extern const std::span<const std::uint8_t> channel_transport_js;
extern const std::span<const std::uint8_t> channel_page_js;

namespace {

std::string script_text(std::span<const std::uint8_t> bytes, std::string_view marker,
                        std::string_view value) {
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (auto at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + value.size()))
    text.replace(at, marker.size(), value);
  return text;
}

struct ChannelSignalData {
  std::weak_ptr<Application> app;
  std::string label;
};

// What the channel's script world posts: "w" when the request was well-formed UTF-16 (else
// "x") followed by the sending document's scheme, host and port, then the request, either
// after a blank in the same text or as a second text of an array. Nothing for any other
// message (none can reach this handler, which exists only in that world) or for an address
// that is not valid Unicode.
struct TransportMessage {
  // What the views below point into.
  GUniquePtr<GBytes, g_bytes_unref> head;
  GUniquePtr<GBytes, g_bytes_unref> body;
  std::string_view address;
  std::string_view request;
};

// The whole text of `value` (a NUL in the request must not end it here).
GUniquePtr<GBytes, g_bytes_unref> text_of(JSCValue* value, std::string_view& text) {
  if (!value || !jsc_value_is_string(value)) return nullptr;
  GUniquePtr<GBytes, g_bytes_unref> bytes(jsc_value_to_string_as_bytes(value));
  if (!bytes) return nullptr;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  text = std::string_view(data ? data : "", data ? size : 0);
  return bytes;
}

GUniquePtr<GBytes, g_bytes_unref> text_at(JSCValue* array, guint index, std::string_view& text) {
  auto item = adopt_gref(jsc_value_object_get_property_at_index(array, index));
  return text_of(item.get(), text);
}

std::optional<TransportMessage> read_transport_message(JSCValue* value, const char** why) {
  *why = "not the channel's message";
  TransportMessage message;
  std::string_view head;
  if (value && jsc_value_is_array(value)) {
    message.head = text_at(value, 0, head);
    message.body = text_at(value, 1, message.request);
    if (!message.body) return std::nullopt;
  } else {
    message.head = text_of(value, head);
    const auto blank = head.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    message.request = head.substr(blank + 1);
    head = head.substr(0, blank);
  }
  if (!message.head || head.empty() || (head[0] != 'w' && head[0] != 'x')) return std::nullopt;
  // The request's reader takes only valid UTF-8 (it reads the text once, which matters for
  // a megabyte chunk), so here only the short address is checked.
  message.address = head.substr(1);
  if (head[0] != 'w' ||
      !g_utf8_validate_len(message.address.data(), message.address.size(), nullptr)) {
    *why = "not valid Unicode";
    return std::nullopt;
  }
  return message;
}

// The caller's address parsed once per distinct address of the window's documents.
const url::Url* caller_url(WindowRecord& record, const std::string& address) {
  if (!record.caller_address || *record.caller_address != address) {
    record.caller_address = address;
    record.caller_url = url::parse(address);
  }
  return record.caller_url ? &*record.caller_url : nullptr;
}

std::shared_ptr<Responder::Sink> register_reply(Application& app, WindowRecord& record,
                                                JSCValue* value, WebKitScriptMessageReply* reply,
                                                std::string command) {
  auto& impl = app.impl();
  std::uint64_t reply_id = impl.next_reply_id++;
  PendingReply pending;
  pending.reply.reset(webkit_script_message_reply_ref(reply));
  pending.js = ref_gref(jsc_value_get_context(value));
  pending.view = std::make_unique<GWeak<WebKitWebView>>(record.webview.get());
  pending.webview_label = record.label;
  impl.replies.emplace(reply_id, std::move(pending));
  return std::make_shared<Responder::Sink>(app.weak_from_this(), reply_id, std::move(command));
}

// Routes an admitted request: "plugin:NAME|cmd" to plugin NAME, every other key to the
// application's invoke handler. The framework's own reference to the sink lets it answer
// "not found" after a handler that declined has already dropped the request.
void route(Application& app, const std::shared_ptr<Responder::Sink>& sink, CommandRequest request) {
  const std::string key = request.command;
  if (auto plugin_key = split_plugin_key(key)) {
    Plugin* plugin = app.impl().plugin(plugin_key->plugin);
    if (!plugin) {
      sink->answer(Answer{false, {}, "plugin " + std::string(plugin_key->plugin) + " not found"});
      return;
    }
    if (!plugin->invoke(app, std::string(plugin_key->command), request))
      sink->answer(Answer{false, {}, "Command " + key + " not found"});
    return;
  }
  auto& handler = app.impl().handler;
  bool taken = handler && handler(std::move(request));
  if (!taken) sink->answer(Answer{false, {}, "Command " + key + " not found"});
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* d = static_cast<ChannelSignalData*>(data);
  auto app = d->app.lock();
  WindowRecord* record = app ? app->impl().find(d->label) : nullptr;
  if (!record) return FALSE;

  auto refuse_unreadable = [&](const char* why) {
    std::fprintf(stderr, "ostel: invalid command request from webview %s: %s\n", d->label.c_str(),
                 why);
    register_reply(*app, *record, value, reply, {})
        ->answer(Answer{false, {}, std::string(kInvalidRequest)});
    return TRUE;
  };
  const char* why = nullptr;
  auto message = read_transport_message(value, &why);
  if (!message) return refuse_unreadable(why);
  auto request = read_channel_request(message->request);
  if (!request) return refuse_unreadable(request.error().c_str());
  // The request's text is read: a large argument is now held once, in the request.
  std::string address(message->address);
  message.reset();

  auto sink = register_reply(*app, *record, value, reply, request.value().command);
  auto& impl = app->impl();
  const url::Url* page = caller_url(*record, address);
  AccessDecision decision;
  {
    std::lock_guard lock(impl.access_mutex);
    decision = check_access(impl.context.authority,
                            AccessRequest{request.value().command, d->label, d->label, page});
  }
  if (!decision.admitted) {
    sink->answer(Answer{false, {}, decision.refusal});
    return TRUE;
  }
  route(*app, sink,
        CommandRequest{std::move(request.value().command), std::move(request.value().payload),
                       WebviewWindow(app, d->label), d->label, Responder(sink),
                       std::move(decision.grants), std::move(address)});
  return TRUE;
}

}  // namespace

std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string transport_script() {
  return script_text(channel_transport_js, "@HANDLER@", kChannelHandlerName);
}

std::string page_channel_script() {
  return script_text(channel_page_js, "@FETCH@", kChannelFetchCommand);
}

void connect_command_channel(Application& app, WindowRecord& record) {
  std::string signal = std::string("script-message-with-reply-received::") + kChannelHandlerName;
  connect_owned(
      record.content.get(), signal.c_str(), on_script_message,
      std::make_unique<ChannelSignalData>(ChannelSignalData{app.weak_from_this(), record.label}));
}

void deliver_answer(Application::Impl& impl, std::uint64_t reply_id, Answer answer) {
  auto it = impl.replies.find(reply_id);
  if (it == impl.replies.end()) return;
  PendingReply pending = std::move(it->second);
  impl.replies.erase(it);
  // The page that asked is gone: release the reply without touching the view.
  auto view = pending.view->lock();
  if (!view) return;
  if (answer.ok && !json_within_depth(answer.value, kMaxArgsDepth))
    answer = Answer{false, {}, "the answer is nested too deeply to send"};
  if (!answer.ok) {
    webkit_script_message_reply_return_error_message(pending.reply.get(),
                                                     base::utf8_make_valid(answer.error).c_str());
    return;
  }
  std::string text = dump_json(answer.value);
  std::string envelope;
  if (text.size() > kChannelInlineLimit) {
    envelope = fetch_envelope(impl.channel_data.put(pending.webview_label, std::move(text)));
  } else {
    envelope = value_envelope(text);
  }
  auto reply_value = adopt_gref(jsc_value_new_string(pending.js.get(), envelope.c_str()));
  webkit_script_message_reply_return_value(pending.reply.get(), reply_value.get());
}

void dispatch_event(WindowRecord& record, const std::string& event,
                    const std::string& payload_json) {
  auto it = record.listeners.find(event);
  if (it == record.listeners.end() || it->second.empty()) return;
  Json ids(it->second);
  compat::evaluate_in_main_frame(
      record.webview.get(), "window.__OSTEL_IPC__&&window.__OSTEL_IPC__.dispatch(" +
                                dump_json(event) + "," + payload_json + "," + dump_json(ids) + ")");
}

// The sink behind a Responder: answered at most once; answers travel to the main thread.
Responder::Sink::Sink(std::weak_ptr<Application> app, std::uint64_t reply_id, std::string command)
    : app_(std::move(app)), reply_id_(reply_id), command_(std::move(command)) {}

Responder::Sink::~Sink() {
  if (!answered_.exchange(true))
    send(Answer{false, {}, "Command " + command_ + " was dropped without an answer"});
}

bool Responder::Sink::answer(Answer answer) {
  if (answered_.exchange(true)) return false;
  send(std::move(answer));
  return true;
}

void Responder::Sink::send(Answer answer) {
  // An answer given on the main thread (inline commands, plugins, refusals) goes out at
  // once: its reply was registered before the request was routed, and handing it to WebKit
  // runs no page code. Other threads queue it; when the loop no longer runs the reply is
  // released with the application.
  if (is_main_thread()) {
    if (auto locked = app_.lock()) deliver_answer(locked->impl(), reply_id_, std::move(answer));
    return;
  }
  post_to_main([app = app_, id = reply_id_, answer = std::move(answer)]() mutable {
    if (auto locked = app.lock()) deliver_answer(locked->impl(), id, std::move(answer));
  });
}

Responder::Responder(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}
Responder::Responder(Responder&&) noexcept = default;
Responder& Responder::operator=(Responder&&) noexcept = default;
Responder::~Responder() = default;

void Responder::resolve(Json value) {
  if (sink_ && !sink_->answer(Answer{true, std::move(value), {}}))
    std::fputs("ostel: a command was answered twice; the later answer is ignored\n", stderr);
}

void Responder::reject(std::string message) {
  if (sink_ && !sink_->answer(Answer{false, {}, std::move(message)}))
    std::fputs("ostel: a command was answered twice; the later answer is ignored\n", stderr);
}

bool Responder::answered() const { return !sink_ || sink_->answered(); }

}  // namespace ostel::fw
