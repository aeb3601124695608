// The shell's own share of one request once WebKit has handed it over: reading the request
// text and the access check against the shell's real tables, for a window that may invoke
// nothing and for the main window. The caller's address is parsed once per window, as the
// channel does; WebKit's own cost of carrying the message is not in here.
#include <benchmark/benchmark.h>

#include "app-context/shell_context.h"
#include "framework/access.h"
#include "framework/channel_request.h"
#include "url/url.h"

namespace {

using namespace ostel;

const fw::AppContext& context() {
  static const fw::AppContext built = app_context::build_app_context(nullptr);
  return built;
}

void check(benchmark::State& state, std::string_view label) {
  const auto& authority = context().authority;
  const auto page = url::parse("https://app.ostel.io");
  const std::string text = R"({"cmd":"plugin:app|version","args":{}})";
  for (auto _ : state) {
    auto request = fw::read_channel_request(text);
    auto decision = fw::check_access(
        authority, fw::AccessRequest{request.value().command, label, label, &*page});
    benchmark::DoNotOptimize(decision);
  }
}

void BM_RefusedWindow(benchmark::State& state) { check(state, "ostel-game"); }
void BM_MainWindow(benchmark::State& state) { check(state, "main"); }
BENCHMARK(BM_RefusedWindow);
BENCHMARK(BM_MainWindow);

}  // namespace

BENCHMARK_MAIN();
