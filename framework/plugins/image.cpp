// plugin:image — images built from pixels or decoded from bytes or a file, kept in the
// calling webview's resource table.
#include <functional>
#include <memory>
#include <string>

#include "framework/application.h"
#include "framework/main_thread.h"
#include "framework/plugin.h"
#include "framework/plugins/answer.h"
#include "framework/plugins/args.h"
#include "framework/plugins/image_resource.h"
#include "framework/plugins/resource_lookup.h"
#include "framework/runtime.h"

namespace ostel::fw {

namespace {

using plugins::Args;
using plugins::ImageData;
using plugins::ImageResource;

Result<Json> add_image(Application& app, const CommandRequest& request, ImageData data) {
  auto table = plugins::webview_resources(app, request);
  if (!table.ok()) return Error{table.error()};
  return Json(table.value()->add(std::make_shared<ImageResource>(std::move(data))));
}

// Decoding can take a while (a large file, a slow disk): it runs on the task runtime, and
// the image joins the webview's table back on the main thread.
void decode_later(Application& app, CommandRequest& request,
                  std::function<Result<ImageData>()> decode) {
  struct Pending {
    std::weak_ptr<Application> app;
    std::string webview_label;
    Responder responder;
  };
  auto pending = std::make_shared<Pending>(
      Pending{app.weak_from_this(), request.webview_label, std::move(request.responder)});
  Runtime::get().spawn([pending, decode = std::move(decode)]() mutable {
    auto decoded = std::make_shared<Result<ImageData>>(decode());
    post_to_main([pending, decoded] {
      auto owner = pending->app.lock();
      if (!decoded->ok()) {
        pending->responder.reject(decoded->error());
        return;
      }
      ResourceTable* table = owner ? owner->resources(pending->webview_label) : nullptr;
      if (table == nullptr) {
        pending->responder.reject("webview `" + pending->webview_label + "` not found");
        return;
      }
      pending->responder.resolve(
          table->add(std::make_shared<ImageResource>(std::move(*decoded).value())));
    });
    // When the loop is gone the closure is dropped, and the responder's own teardown
    // answers the page.
  });
}

class ImagePlugin final : public Plugin {
 public:
  std::string_view name() const override { return "image"; }

  bool invoke(Application& app, const std::string& command, CommandRequest& request) override {
    Args args(command, request.payload);
    if (command == "new") {
      plugins::settle(request, new_image(app, request, args));
    } else if (command == "from_bytes") {
      auto bytes = args.required<std::vector<std::uint8_t>>("bytes");
      if (!bytes.ok()) {
        request.responder.reject(bytes.error());
      } else {
        decode_later(app, request,
                     [bytes = std::move(bytes).value()] { return plugins::decode_image(bytes); });
      }
    } else if (command == "from_path") {
      auto path = args.required<std::string>("path");
      if (!path.ok()) {
        request.responder.reject(path.error());
      } else {
        decode_later(app, request,
                     [path = path.value()] { return plugins::load_image_file(path); });
      }
    } else if (command == "rgba" || command == "size") {
      plugins::settle(request, describe(app, request, args, command == "rgba"));
    } else {
      return false;
    }
    return true;
  }

 private:
  static Result<Json> new_image(Application& app, const CommandRequest& request, const Args& args) {
    auto rgba = args.required<std::vector<std::uint8_t>>("rgba");
    if (!rgba.ok()) return Error{rgba.error()};
    auto width = args.required<std::uint32_t>("width");
    if (!width.ok()) return Error{width.error()};
    auto height = args.required<std::uint32_t>("height");
    if (!height.ok()) return Error{height.error()};
    auto image = plugins::image_from_rgba(std::move(rgba).value(), width.value(), height.value());
    if (!image.ok()) return Error{image.error()};
    return add_image(app, request, std::move(image).value());
  }

  static Result<Json> describe(Application& app, const CommandRequest& request, const Args& args,
                               bool pixels) {
    auto rid = args.required<std::uint32_t>("rid");
    if (!rid.ok()) return Error{rid.error()};
    auto image = plugins::lookup_resource<ImageResource>(app, request, rid.value());
    if (!image.ok()) return Error{image.error()};
    const ImageData& data = image.value()->data();
    if (pixels) return Json(data.rgba);
    return Json{{"width", data.width}, {"height", data.height}};
  }
};

}  // namespace

std::unique_ptr<Plugin> make_image_plugin() { return std::make_unique<ImagePlugin>(); }

}  // namespace ostel::fw
