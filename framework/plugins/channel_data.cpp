// The channel-data plugin: a page pulls a large answer in pieces (base64, so any byte
// boundary is safe). Its key passes the access check without a grant; the store lets a
// webview read only its own answers.
#include <glib.h>

#include "framework/application_impl.h"

namespace ostel::fw {
namespace {

class ChannelDataPlugin : public Plugin {
 public:
  std::string_view name() const override { return "__channel"; }

  bool invoke(Application& app, const std::string& command, CommandRequest& request) override {
    if (command != "fetch") return false;
    const Json* args = std::get_if<Json>(&request.payload);
    if (!args || !args->is_object() || !(*args)["id"].is_number_unsigned() ||
        !(*args)["offset"].is_number_unsigned()) {
      request.responder.reject("invalid channel data request");
      return true;
    }
    auto id = (*args)["id"].get<std::uint64_t>();
    auto offset = (*args)["offset"].get<std::uint64_t>();
    auto piece = app.impl().channel_data.take(id, request.webview_label, offset);
    if (!piece) {
      request.responder.reject("channel data " + std::to_string(id) + " not found");
      return true;
    }
    GCharPtr data(
        g_base64_encode(reinterpret_cast<const guchar*>(piece->bytes.data()), piece->bytes.size()));
    request.responder.resolve(Json{{"data", data.str()}, {"last", piece->last}});
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_channel_data_plugin() { return std::make_unique<ChannelDataPlugin>(); }

}  // namespace ostel::fw
