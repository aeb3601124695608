/*
 * Starts the application on a local page, runs the GoogleTest suite inside its loop and lets tests
 * call commands through the page's script. main prepares a temporary home and builds the
 * application; the setup callback stores it in g_app, opens the window and queues run_tests, which
 * waits for the page, runs the suite and ends the loop with its status. The invoke functions hand
 * a script body to run_in_page, and to_answer turns the returned object into a PageAnswer.
 */
#include "tests/framework/plugins/page_harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app-context/shell_context.h"
#include "tests/support/loop_runner.h"
#include "tests/support/page_driver.h"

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

// A view that has not begun to load also counts as not loading, so the address is checked before
// the script is run.
bool page_ready(const std::string& label) {
  WebKitWebView* view = app().native_webview(label);
  if (view == nullptr || webkit_web_view_is_loading(view)) return false;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || std::strncmp(uri, "ostel-app:", 10) != 0) return false;
  return run_in_page("return typeof window.__OSTEL_API__ === 'object';", nullptr, label) == true;
}

gboolean run_tests(gpointer) {
  // The failing status stands until the tests have run, so a page that never gets ready fails the
  // process.
  int status = 1;
  if (run_until([] { return page_ready("main"); }, 30000)) {
    status = RUN_ALL_TESTS();
  } else {
    std::fputs("plugin tests: the page never became ready\n", stderr);
  }
  app().exit(status);
  // Removes the idle source; keeping it would run the whole suite again.
  return G_SOURCE_REMOVE;
}

}  // namespace

// Valid only after the setup callback in main has filled g_app and until main resets it.
fw::Application& app() { return *g_app; }
const std::string& test_home() { return g_home; }

Json run_in_page(const std::string& body, const Json& args, const std::string& label) {
  // A missing webview, an unfinished call and a script error each mark the current test as failed
  // and answer null, so callers get a value in every case.
  WebKitWebView* view = app().native_webview(label);
  if (view == nullptr) {
    ADD_FAILURE() << "no webview " << label;
    return nullptr;
  }
  // The arguments travel as JSON text and are parsed in the page, so quotes in them cannot change
  // the script's source.
  const std::string wrapped = "const args = JSON.parse(argsJson);\n" + body;
  ScriptAnswer answer = call_in_page(view, wrapped, {{"argsJson", args.dump()}});
  if (!answer.finished) {
    ADD_FAILURE() << "the page did not answer: " << body;
    return nullptr;
  }
  if (answer.error) {
    ADD_FAILURE() << "script failed: " << *answer.error << "\n" << body;
    return nullptr;
  }
  // Json::parse would throw on empty text, so that case becomes null as well.
  return answer.undefined || answer.json.empty() ? Json(nullptr) : Json::parse(answer.json);
}

namespace {

PageAnswer to_answer(const Json& result) {
  PageAnswer answer;
  // The null that run_in_page gives on failure ends here, as an answer that is not ok.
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

// The catch turns a rejected command into an ordinary result, so a refusal reaches the test as
// text and not as a script failure.
constexpr const char* kInvokeBody = R"JS(
try {
  const v = await window.__OSTEL_API__.core.invoke(args.command, args.payload);
  return {ok: true, value: v === undefined ? null : v};
} catch (e) {
  return {ok: false, error: String(e)};
})JS";

// The bytes arrive as an array of numbers, {1, 2} as [1, 2], and become a Uint8Array only in the
// page.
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
  // The webview and window tests expect exactly this size.
  options.width = 320;
  options.height = 240;
  auto built = app().build_window(std::move(options));
  ASSERT_TRUE(built.ok()) << built.error();
  // An ASSERT leaves this function only, not the test that called it.
  ASSERT_TRUE(run_until([&] { return page_ready(label); }, 30000)) << label;
}

}  // namespace ostel::test

int main(int argc, char** argv) {
  using namespace ostel;
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no home, window or loop.
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  // A private home: the webview's website data and every per-user directory land here.
  std::string pattern = (std::filesystem::temp_directory_path() / "ostel-plugins.XXXXXX").string();
  // mkdtemp writes the real name over the X characters, so pattern holds the directory's path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  test::g_home = pattern;
  setenv("HOME", pattern.c_str(), 1);
  for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    unsetenv(variable);
  }
  // The final 0 keeps a value already set in the environment, whereas HOME above is overwritten.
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
    // Queued and not called here, so the tests start from the main loop and not within setup.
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
  // With the error code a failed removal does not throw, and the status of the tests is still
  // returned.
  std::filesystem::remove_all(test::g_home, ec);
  return status;
}
