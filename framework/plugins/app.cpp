// plugin:app — the application's identity as the page may ask for it.
#include <map>
#include <set>
#include <string>

#include "framework/application.h"
#include "framework/plugin.h"
#include "framework/plugins/answer.h"
#include "framework/plugins/args.h"

namespace ostel::fw {

namespace {

// The framework's own version, answered by framework_version.
constexpr std::string_view kFrameworkVersion = "1.0.0";
// The packaging step's record of the package type: this shell ships as an AppImage.
constexpr std::string_view kBundleType = "AppImage";

std::string version_text(const SemanticVersion& v) {
  std::string out =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) out += "-" + v.pre;
  if (!v.build.empty()) out += "+" + v.build;
  return out;
}

class AppPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }

  bool invoke(Application& app, const std::string& command, CommandRequest& request) override {
    const AppContext& context = app.context();
    if (command == "name") {
      request.responder.resolve(context.package.name);
    } else if (command == "version") {
      request.responder.resolve(version_text(context.package.version));
    } else if (command == "identifier") {
      request.responder.resolve(context.config.identifier);
    } else if (command == "bundle_type") {
      request.responder.resolve(kBundleType);
    } else if (command == "framework_version") {
      request.responder.resolve(kFrameworkVersion);
    } else if (command == "supports_multiple_windows") {
      request.responder.resolve(true);
    } else if (command == "register_listener" || command == "remove_listener") {
      plugins::settle(request, change_listener(command, request));
    } else {
      return false;
    }
    return true;
  }

 private:
  // Listeners for application events, by webview. Main thread only, like invoke.
  Result<void> change_listener(const std::string& command, CommandRequest& request) {
    plugins::Args args(command, request.payload);
    auto event = args.required<std::string>("event");
    if (!event.ok()) return Error{event.error()};
    auto handler = args.required<std::uint32_t>("handler");
    if (!handler.ok()) return Error{handler.error()};
    auto& handlers = listeners_[{request.webview_label, event.value()}];
    if (command == "register_listener") {
      handlers.insert(handler.value());
      return {};
    }
    if (handlers.erase(handler.value()) == 0) {
      return Error{"no listener " + std::to_string(handler.value()) + " for the event `" +
                   event.value() + "`"};
    }
    return {};
  }

  std::map<std::pair<std::string, std::string>, std::set<std::uint32_t>> listeners_;
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() { return std::make_unique<AppPlugin>(); }

}  // namespace ostel::fw
