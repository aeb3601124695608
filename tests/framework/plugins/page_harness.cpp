#include "tests/framework/plugins/page_harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app-context/shell_context.h"
#include "base/glib_ptr.h"

namespace ostel::test {

namespace {

std::shared_ptr<fw::Application> g_app;
std::string g_home;

// The local page: plain bytes, so the test needs no Brotli step.
class PageAssets final : public fw::AssetTable {
 public:
  PageAssets() : fw::AssetTable({}) {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override {
    if (path != "/index.html") return std::nullopt;
    static constexpr std::string_view kPage =
        "<!doctype html><html><head><title>plugins</title></head>"
        "<body style=\"margin:0\"><p>plugin tests</p></body></html>\n";
    return std::vector<std::uint8_t>(kPage.begin(), kPage.end());
  }
};

struct JsCall {
  bool done = false;
  std::string json;
  std::string error;
};

void on_js_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<JsCall*>(data);
  base::GErrorPtr error;
  auto value = base::adopt_gref(webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(source), result, error.out()));
  if (!value) {
    call->error = error.message();
  } else if (jsc_value_is_undefined(value.get())) {
    call->json = "null";
  } else {
    base::GCharPtr json(jsc_value_to_json(value.get(), 0));
    call->json = json ? json.str() : "null";
  }
  call->done = true;
}

bool page_ready(const std::string& label) {
  WebKitWebView* view = app().native_webview(label);
  if (view == nullptr || webkit_web_view_is_loading(view)) return false;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || std::strncmp(uri, "ostel-app:", 10) != 0) return false;
  return run_in_page("return typeof window.__OSTEL_API__ === 'object';", nullptr, label) == true;
}

gboolean run_tests(gpointer) {
  int status = 1;
  if (wait_until([] { return page_ready("main"); }, 30000)) {
    status = RUN_ALL_TESTS();
  } else {
    std::fputs("plugin tests: the page never became ready\n", stderr);
  }
  app().exit(status);
  return G_SOURCE_REMOVE;
}

}  // namespace

fw::Application& app() { return *g_app; }
const std::string& test_home() { return g_home; }

bool wait_until(const std::function<bool()>& pred, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return pred();
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

Json run_in_page(const std::string& body, const Json& args, const std::string& label) {
  WebKitWebView* view = app().native_webview(label);
  if (view == nullptr) {
    ADD_FAILURE() << "no webview " << label;
    return nullptr;
  }
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "argsJson", g_variant_new_string(args.dump().c_str()));
  const std::string wrapped = "const args = JSON.parse(argsJson);\n" + body;
  JsCall call;
  webkit_web_view_call_async_javascript_function(view, wrapped.c_str(), -1,
                                                 g_variant_builder_end(&builder), nullptr, nullptr,
                                                 nullptr, on_js_done, &call);
  if (!wait_until([&] { return call.done; })) {
    ADD_FAILURE() << "the page did not answer: " << body;
    // The callback still holds &call: keep the loop turning until it lands.
    wait_until([&] { return call.done; }, 60000);
    return nullptr;
  }
  if (!call.error.empty()) {
    ADD_FAILURE() << "script failed: " << call.error << "\n" << body;
    return nullptr;
  }
  return Json::parse(call.json);
}

namespace {

PageAnswer to_answer(const Json& result) {
  PageAnswer answer;
  if (!result.is_object()) {
    answer.error = "<no answer>";
    return answer;
  }
  answer.ok = result.value("ok", false);
  if (answer.ok) {
    answer.value = result.contains("value") ? result["value"] : Json(nullptr);
  } else {
    answer.error = result.value("error", std::string("<no error text>"));
  }
  return answer;
}

constexpr const char* kInvokeBody = R"JS(
try {
  const v = await window.__OSTEL_API__.core.invoke(args.command, args.payload);
  return {ok: true, value: v === undefined ? null : v};
} catch (e) {
  return {ok: false, error: String(e)};
})JS";

constexpr const char* kInvokeBytesBody = R"JS(
try {
  const v = await window.__OSTEL_API__.core.invoke(args.command, new Uint8Array(args.payload));
  return {ok: true, value: v === undefined ? null : v};
} catch (e) {
  return {ok: false, error: String(e)};
})JS";

}  // namespace

PageAnswer invoke(const std::string& command, const Json& args, const std::string& label) {
  return to_answer(run_in_page(kInvokeBody, Json{{"command", command}, {"payload", args}}, label));
}

PageAnswer invoke_bytes(const std::string& command, const std::vector<std::uint8_t>& bytes) {
  return to_answer(run_in_page(kInvokeBytesBody, Json{{"command", command}, {"payload", bytes}}));
}

void open_window(const std::string& label, const std::string& title) {
  fw::WindowOptions options;
  options.label = label;
  options.url = "index.html";
  options.external_url = false;
  options.title = title;
  options.width = 320;
  options.height = 240;
  auto built = app().build_window(std::move(options));
  ASSERT_TRUE(built.ok()) << built.error();
  ASSERT_TRUE(wait_until([&] { return page_ready(label); }, 30000)) << label;
}

}  // namespace ostel::test

int main(int argc, char** argv) {
  using namespace ostel;
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  // A private home: the webview's website data and every per-user directory land here.
  std::string pattern = (std::filesystem::temp_directory_path() / "ostel-plugins.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  test::g_home = pattern;
  setenv("HOME", pattern.c_str(), 1);
  for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    unsetenv(variable);
  }
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);

  fw::AppBuilder builder(app_context::build_app_context(std::make_unique<test::PageAssets>()));
  builder.setup([](const std::shared_ptr<fw::Application>& app) -> fw::Result<void> {
    test::g_app = app;
    fw::WindowOptions options;
    options.label = "main";
    options.url = "index.html";
    options.external_url = false;
    options.title = "plugin tests";
    options.width = 640;
    options.height = 480;
    auto built = app->build_window(std::move(options));
    if (!built.ok()) return fw::Error{built.error()};
    g_idle_add(test::run_tests, nullptr);
    return {};
  });
  auto app = builder.build();
  if (!app.ok()) {
    std::fprintf(stderr, "plugin tests: %s\n", app.error().c_str());
    return 1;
  }
  const int status = app.value()->run_loop();
  test::g_app.reset();
  std::error_code ec;
  std::filesystem::remove_all(test::g_home, ec);
  return status;
}
