// The command channel: the transport script that carries the channel key, the native end
// of WebKit's script messages with reply, the access check and routing of each request,
// and the delivery of answers and events.
#include <cstdio>

#include "framework/access.h"
#include "framework/application_impl.h"
#include "framework/compat.h"
#include "framework/main_thread.h"

namespace ostel::fw {
namespace {

// The page end of the channel. It runs first in every main frame, keeps the key in its
// closure and offers only invoke/callback/dispatch to the page. Replies are
// {"v": value}, or {"fetch": id} for a large answer that the page then pulls in pieces;
// failures arrive as WebKit's reply error and reach the caller as their plain text.
constexpr std::string_view kTransportTemplate = R"js((function () {
  'use strict';
  if (window.__OSTEL_IPC__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.@HANDLER@;
  if (!handler) return;
  var KEY = '@KEY@';
  var FETCH = '@FETCH@';
  var post = handler.postMessage.bind(handler);
  var stringify = JSON.stringify, parse = JSON.parse;
  var btoa_ = window.btoa.bind(window), atob_ = window.atob.bind(window);
  var fromCharCode = String.fromCharCode;
  var callbacks = new Map();
  var nextCallback = 1;

  function toBase64(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000)
      text += fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa_(text);
  }
  function fromBase64(text) {
    var raw = atob_(text), bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }
  function errorText(e) {
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }
  function send(cmd, payload) {
    var message = {key: KEY, cmd: String(cmd)};
    if (payload instanceof ArrayBuffer) payload = new Uint8Array(payload);
    if (ArrayBuffer.isView(payload)) {
      message.bytes = toBase64(new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength));
    } else {
      message.args = payload === undefined ? {} : payload;
    }
    var text;
    try { text = stringify(message); } catch (e) { return Promise.reject(errorText(e)); }
    return post(text).then(function (reply) {
      if (typeof reply !== 'string') throw 'the shell gave no answer';
      return parse(reply);
    }, function (e) { throw errorText(e); });
  }
  function pull(id) {
    var pieces = [], size = 0;
    function next(offset) {
      return send(FETCH, {id: id, offset: offset}).then(function (reply) {
        var piece = fromBase64(reply.v.data);
        pieces.push(piece);
        size += piece.length;
        if (!reply.v.last) return next(offset + piece.length);
        var all = new Uint8Array(size), at = 0;
        pieces.forEach(function (p) { all.set(p, at); at += p.length; });
        return parse(new TextDecoder().decode(all));
      });
    }
    return next(0);
  }
  function invoke(cmd, payload) {
    return send(cmd, payload).then(function (reply) {
      return 'fetch' in reply ? pull(reply.fetch) : reply.v;
    });
  }
  function callback(fn) {
    var id = nextCallback++;
    callbacks.set(id, fn);
    return id;
  }
  function uncallback(id) { callbacks.delete(id); }
  function dispatch(event, payload, ids) {
    ids.forEach(function (id) {
      var fn = callbacks.get(id);
      if (!fn) return;
      try { fn({event: event, id: id, payload: payload}); } catch (e) { console.error(e); }
    });
  }
  Object.defineProperty(window, '__OSTEL_IPC__', {
    value: Object.freeze({invoke: invoke, callback: callback, uncallback: uncallback, dispatch: dispatch}),
    writable: false, configurable: false, enumerable: false
  });
})();
)js";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Compared in full whatever the first difference, so timing tells nothing of the key.
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff = static_cast<unsigned char>(diff | (a[i] ^ b[i]));
  return diff == 0;
}

struct ChannelSignalData {
  std::weak_ptr<Application> app;
  std::string label;
};

std::optional<RawBytes> decode_base64(const std::string& text) {
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '/' || c == '=';
    if (!ok) return std::nullopt;
  }
  gsize size = 0;
  guchar* decoded = g_base64_decode(text.c_str(), &size);  // sets size: call it first
  GBytesPtr bytes(decoded, size);
  return RawBytes(bytes.data(), bytes.data() + bytes.size());
}

// Routes an admitted request: "plugin:NAME|cmd" to plugin NAME, every other key to the
// application's invoke handler. The framework's own reference to the sink lets it answer
// "not found" after a handler that declined has already dropped the request.
void route(Application& app, const std::shared_ptr<Responder::Sink>& sink, CommandRequest request) {
  const std::string key = request.command;
  if (key.starts_with("plugin:")) {
    std::string rest = key.substr(7);
    auto bar = rest.find('|');
    std::string name = rest.substr(0, bar);
    std::string command = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
    Plugin* plugin = app.impl().plugin(name);
    if (!plugin) {
      sink->answer(Answer{false, {}, "plugin " + name + " not found"});
      return;
    }
    if (!plugin->invoke(app, command, request))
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
  auto& impl = app->impl();

  Json message;
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    message = Json::parse(text.str(), nullptr, false);
  }
  const Json* key = message.is_object() && message.contains("key") ? &message["key"] : nullptr;
  if (!key || !key->is_string() ||
      !same_key(key->get_ref<const std::string&>(), impl.channel_key)) {
    // Not from the framework's transport: a sub-frame or a forged message. Returning
    // FALSE releases the reply unanswered.
    std::fprintf(stderr, "ostel: dropped a command request without the channel key (webview %s)\n",
                 d->label.c_str());
    return FALSE;
  }

  std::uint64_t reply_id = impl.next_reply_id++;
  PendingReply pending;
  pending.reply.reset(webkit_script_message_reply_ref(reply));
  pending.js = ref_gref(jsc_value_get_context(value));
  pending.view = std::make_unique<GWeak<WebKitWebView>>(record->webview.get());
  pending.webview_label = d->label;
  impl.replies.emplace(reply_id, std::move(pending));

  std::string command = message.contains("cmd") && message["cmd"].is_string()
                            ? message["cmd"].get<std::string>()
                            : std::string();
  auto sink = std::make_shared<Responder::Sink>(app, reply_id, command);
  if (command.empty()) {
    sink->answer(Answer{false, {}, "invalid command request"});
    return TRUE;
  }
  InvokePayload payload = Json::object();
  if (message.contains("bytes")) {
    auto bytes = message["bytes"].is_string() ? decode_base64(message["bytes"].get<std::string>())
                                              : std::nullopt;
    if (!bytes) {
      sink->answer(Answer{false, {}, "invalid command request"});
      return TRUE;
    }
    payload = std::move(*bytes);
  } else if (message.contains("args")) {
    payload = std::move(message["args"]);
  }

  // The caller's address as the view reports it now, not as the page claims it.
  const char* uri = webkit_web_view_get_uri(record->webview.get());
  const std::optional<url::Url> page = url::parse(uri ? uri : "");
  AccessDecision decision;
  {
    std::lock_guard lock(impl.access_mutex);
    decision = check_access(impl.context.authority,
                            AccessRequest{command, d->label, d->label, page ? &*page : nullptr});
  }
  if (!decision.admitted) {
    sink->answer(Answer{false, {}, decision.refusal});
    return TRUE;
  }
  route(*app, sink,
        CommandRequest{command, std::move(payload), WebviewWindow(app, d->label), d->label,
                       Responder(sink), std::move(decision.grants)});
  return TRUE;
}

std::string valid_utf8(const std::string& text) {
  GCharPtr valid(g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size())));
  return valid.str();
}

}  // namespace

std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string transport_script(const std::string& channel_key) {
  std::string script(kTransportTemplate);
  replace_all(script, "@HANDLER@", kChannelHandlerName);
  replace_all(script, "@FETCH@", kChannelFetchCommand);
  replace_all(script, "@KEY@", channel_key);
  return script;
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
  if (!answer.ok) {
    webkit_script_message_reply_return_error_message(pending.reply.get(),
                                                     valid_utf8(answer.error).c_str());
    return;
  }
  std::string text = dump_json(answer.value);
  std::string envelope;
  if (text.size() > kChannelInlineLimit) {
    auto id = impl.channel_data.put(pending.webview_label, std::move(text));
    envelope = "{\"fetch\":" + std::to_string(id) + "}";
  } else {
    envelope = "{\"v\":" + text + "}";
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
