/*
 * Answers page requests for the application's own URL scheme from the compiled-in asset table,
 * without touching disk or network. Registration ties the handler to the web context together with
 * a weak reference to the application; each request locks that reference, fetches the decoded
 * bytes and finishes with either a response or a not-found error.
 */
#include "framework/app_asset_scheme.h"

#include <gio/gio.h>

#include "framework/application_impl.h"
#include "framework/compat.h"

namespace ostel::fw {
namespace {

// The comparison is case-sensitive and looks only at the end of the path: "/app.mjs" gives
// text/javascript, while "/APP.JS" falls through to the binary type.
const char* content_type_of(std::string_view path) {
  auto ends_with = [&](std::string_view suffix) { return path.ends_with(suffix); };
  if (ends_with(".html") || ends_with(".htm")) return "text/html";
  if (ends_with(".js") || ends_with(".mjs")) return "text/javascript";
  if (ends_with(".css")) return "text/css";
  if (ends_with(".json")) return "application/json";
  if (ends_with(".svg")) return "image/svg+xml";
  if (ends_with(".png")) return "image/png";
  if (ends_with(".wasm")) return "application/wasm";
  return "application/octet-stream";
}

void serve_app_asset(WebKitURISchemeRequest* request, gpointer data) {
  // The lock holds the application for the length of this call. If it is already gone, the request
  // ends in the same not-found error as a missing asset.
  auto app = static_cast<std::weak_ptr<Application>*>(data)->lock();
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  // A null or empty path is looked up as "/"; mapping that to a page is left to the asset table.
  std::string path = raw_path && *raw_path ? raw_path : "/";
  std::optional<std::vector<std::uint8_t>> bytes;
  if (app && app->context().assets) bytes = app->context().assets->get(path);
  if (!bytes) {
    GErrorPtr error;
    g_set_error(error.out(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no app asset at %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto size = static_cast<gint64>(bytes->size());
  // g_bytes_new copies the data, which matters because WebKit may read the stream after this
  // function has returned and the vector is freed.
  GUniquePtr<GBytes, g_bytes_unref> body(g_bytes_new(bytes->data(), bytes->size()));
  auto stream = adopt_gref(g_memory_input_stream_new_from_bytes(body.get()));
  auto response = adopt_gref(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_content_type(response.get(), content_type_of(path));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  // The compiled-in pages are public: any page of the application may fetch them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void free_app_ref(gpointer data) { delete static_cast<std::weak_ptr<Application>*>(data); }

}  // namespace

std::string app_asset_url(const std::string& path) {
  std::string url = std::string(kAppAssetScheme) + "://localhost";
  if (path.empty() || path.front() != '/') url += '/';
  return url + path;
}

void register_app_asset_scheme(const std::shared_ptr<Application>& app) {
  WebKitWebContext* context = app->impl().web_context.get();
  // The application holds the web context, so a strong reference here would form a cycle and
  // neither would be freed. WebKit calls free_app_ref when it drops the handler.
  webkit_web_context_register_uri_scheme(context, std::string(kAppAssetScheme).c_str(),
                                         serve_app_asset, new std::weak_ptr<Application>(app),
                                         free_app_ref);
  // A secure context, like an https page, so the pages get the same web APIs.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security,
                                                        std::string(kAppAssetScheme).c_str());
  // Lets pages of other origins make CORS requests to this scheme; the allow-origin header on each
  // response then lets them read the result.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(kAppAssetScheme).c_str());
}

}  // namespace ostel::fw
