/*
 * Builds a small application around the pages a test supplies and runs it until the test's
 * condition holds. The order is SetUp, make_context, build, run_until, TearDown. make_context
 * packs the pages and grants the commands; build installs a handler that collects reports and
 * hands other commands to the test. The condition is kept in the fixture, because both that
 * handler and the loop runner check it.
 */
#include "tests/framework/framework_harness.h"

#include <brotli/encode.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app-context/shell_context.h"
#include "tests/support/loop_runner.h"

namespace ostel::fw::testing {

std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  // Passed in as the room available and set by the encoder to the bytes written, to which the
  // buffer is then cut.
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_TEXT, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()))
    ADD_FAILURE() << "brotli compression failed";
  out.resize(size);
  return out;
}

// The helpers stand in a script of their own in the head, so they are defined before body runs.
// Text in head comes before them.
std::string page(const std::string& body, const std::string& head) {
  return "<!doctype html><html><head>" + head +
         "<script>\n"
         "function report(v) { return window.__OSTEL_API__.core.invoke('report', v); }\n"
         "function invoke(c, a) { return window.__OSTEL_API__.core.invoke(c, a); }\n"
         "</script></head><body><script>\n" +
         body + "\n</script></body></html>";
}

void FrameworkTest::SetUp() {
  // mkdtemp writes the final name over the X letters, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/ostel-fw-test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  temp_dir = pattern;
  // Website data and cache of the test's webviews stay in the test's own directory.
  setenv("XDG_DATA_HOME", (temp_dir + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (temp_dir + "/cache").c_str(), 1);
}

void FrameworkTest::TearDown() {
  // The application goes first: its asset table points into page_bytes_, its handler holds this
  // fixture, and its webviews use temp_dir.
  app.reset();
  // WebKit's helper processes may still be writing their cache for a moment after the
  // application is gone, so the removal is retried; a leftover temp folder fails nothing.
  for (int attempt = 0; attempt < 40; ++attempt) {
    std::error_code error;
    std::filesystem::remove_all(temp_dir, error);
    if (!error && !std::filesystem::exists(temp_dir)) return;
    // Forty rounds of 50 ms wait about two seconds at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "note: could not remove %s\n", temp_dir.c_str());
}

AppContext FrameworkTest::make_context(const std::map<std::string, std::string>& pages,
                                       std::vector<std::string> allowed) {
  AppContext context;
  context.config.product_name = "framework-test";
  context.config.identifier = "io.ostel.test.framework";
  AssetTable::Map assets;
  for (const auto& [path, html] : pages) {
    page_bytes_.push_back(brotli(html));
    // The span points at the heap buffer of the packed page. When page_bytes_ grows it moves its
    // inner vectors, and their buffers stay where they are, so earlier spans remain valid.
    assets.emplace(path, std::span<const std::uint8_t>(page_bytes_.back()));
  }
  context.assets = std::make_unique<AssetTable>(std::move(assets));
  // The context keeps only views of this text, so it is static and outlives every application
  // built from it.
  static const std::string api(ostel::app_context::global_api_js.begin(),
                               ostel::app_context::global_api_js.end());
  context.global_api_scripts = std::vector<std::string_view>{api};
  allowed.push_back("report");
  for (const auto& key : allowed) {
    CommandGrant grant;
    // The grant covers local pages in windows labelled "main" or "win-" plus anything; a test that
    // opens a window with another label would see its commands refused, "report" included.
    grant.origin_rule.local = true;
    grant.window_patterns = {GlobPattern("main"), GlobPattern("win-*")};
    context.authority.allowed[key].push_back(std::move(grant));
  }
  context.authority.has_app_manifest = true;
  return context;
}

void FrameworkTest::build(AppContext context, SetupHook setup) {
  auto built = AppBuilder(std::move(context))
                   .invoke_handler([this](CommandRequest request) {
                     if (request.command == "report") {
                       const Json* value = std::get_if<Json>(&request.payload);
                       // A report sent as raw bytes is recorded as a fixed text, so it still
                       // counts as a report.
                       reports.push_back(value ? *value : Json("<bytes>"));
                       request.responder.resolve(nullptr);
                       // Leaves the loop as soon as a report completes the condition, without
                       // waiting for the next timed check. done_ is empty until run_until has been
                       // called.
                       if (done_ && done_()) app->exit(0);
                       return true;
                     }
                     // Looked up on each call, so a test may set on_command before or after build.
                     return on_command ? on_command(request) : false;
                   })
                   .setup(std::move(setup))
                   .build();
  ASSERT_TRUE(built.ok()) << built.error();
  app = std::move(built).value();
}

bool FrameworkTest::run_until(std::function<bool()> done, int timeout_ms) {
  done_ = std::move(done);
  const test::OwnLoop loop{[this] { return app->run_loop(); },
                           [this](int status) { app->exit(status); }};
  return test::run_until(done_, timeout_ms, &loop);
}

WindowOptions FrameworkTest::local_window(const std::string& label, const std::string& path) {
  WindowOptions options;
  options.label = label;
  options.url = path;
  options.external_url = false;
  options.title = label;
  options.width = 400;
  options.height = 300;
  return options;
}

}  // namespace ostel::fw::testing
