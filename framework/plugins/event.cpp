// The event plugin: a page's listeners, and events emitted by pages.
#include "framework/application_impl.h"
#include "framework/plugins/answer.h"
#include "framework/plugins/args.h"

namespace ostel::fw {
namespace {

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<std::string> event_name(const plugins::Args& args) {
  auto name = args.required<std::string>("event");
  if (!name) return name;
  if (!valid_event_name(name.value()))
    return Error{args.frame("event", "event names may hold only letters, digits, -, /, : and _")};
  return name;
}

Json payload_of(const plugins::Args& args) {
  auto payload = args.optional<Json>("payload");
  return payload && payload.value() ? *payload.value() : Json(nullptr);
}

class EventPlugin : public Plugin {
 public:
  std::string_view name() const override { return "event"; }

  bool invoke(Application& app, const std::string& command, CommandRequest& request) override {
    plugins::Args args(command, request.payload);
    WindowRecord* caller = app.impl().find(request.webview_label);
    if (command == "listen") {
      plugins::settle(request, [&]() -> Result<Json> {
        auto event = event_name(args);
        if (!event) return Error{event.error()};
        auto id = args.required<std::uint32_t>("handler");
        if (!id) return Error{id.error()};
        if (!caller) return Error{"the calling webview is gone"};
        caller->listeners[event.value()].insert(id.value());
        return Json(id.value());
      }());
      return true;
    }
    if (command == "unlisten") {
      plugins::settle(request, [&]() -> Result<void> {
        auto event = event_name(args);
        if (!event) return Error{event.error()};
        auto id = args.required<std::uint32_t>("eventId");
        if (!id) return Error{id.error()};
        if (!caller) return {};
        auto it = caller->listeners.find(event.value());
        if (it != caller->listeners.end()) {
          it->second.erase(id.value());
          if (it->second.empty()) caller->listeners.erase(it);
        }
        return {};
      }());
      return true;
    }
    if (command == "emit") {
      plugins::settle(request, [&]() -> Result<void> {
        auto event = event_name(args);
        if (!event) return Error{event.error()};
        app.emit(event.value(), payload_of(args));
        return {};
      }());
      return true;
    }
    if (command == "emit_to") {
      plugins::settle(request, [&]() -> Result<void> {
        auto target = args.required<std::string>("target");
        if (!target) return Error{target.error()};
        auto event = event_name(args);
        if (!event) return Error{event.error()};
        WindowRecord* to = app.impl().find(target.value());
        if (!to) return Error{"webview `" + target.value() + "` not found"};
        dispatch_event(*to, event.value(), dump_json(payload_of(args)));
        return {};
      }());
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}  // namespace ostel::fw
