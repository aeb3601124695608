// plugin:resources — lets a page drop a resource (image, menu) it holds by id.
#include <string>

#include "framework/application.h"
#include "framework/plugin.h"
#include "framework/plugins/answer.h"
#include "framework/plugins/args.h"
#include "framework/plugins/resource_lookup.h"

namespace ostel::fw {

namespace {

class ResourcesPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "resources"; }

  bool invoke(Application& app, const std::string& command, CommandRequest& request) override {
    // False is returned before the request is touched, so a command unknown here is left
    // unanswered.
    if (command != "close") return false;
    plugins::settle(request, close(app, command, request));
    return true;
  }

 private:
  // A failing step returns its error before the next one runs, so nothing is closed unless the id
  // could be read and the webview has a table.
  static Result<void> close(Application& app, const std::string& command, CommandRequest& request) {
    plugins::Args args(command, request.payload);
    auto rid = args.required<std::uint32_t>("rid");
    if (!rid.ok()) return Error{rid.error()};
    auto table = plugins::webview_resources(app, request);
    if (!table.ok()) return Error{table.error()};
    // Only the table's reference is dropped: a resource that another shared pointer still holds
    // lives on. A second close of the same id finds no entry and fails.
    if (!table.value()->close(rid.value())) return Error{plugins::invalid_rid_text(rid.value())};
    return {};
  }
};

}  // namespace

std::unique_ptr<Plugin> make_resources_plugin() { return std::make_unique<ResourcesPlugin>(); }

}  // namespace ostel::fw
