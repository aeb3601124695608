// Nanoseconds per URL over the inputs of urltestdata.json (read at run time from
// tests/url/data): each iteration of BM_Parse parses one input, cycling through all of them,
// so its time is the time per URL. Inputs with a base parse against the pre-parsed base.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

struct Case {
  std::string input;
  std::optional<url::Url> base;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = [] {
    std::ifstream in(OSTEL_URL_TESTDATA);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", OSTEL_URL_TESTDATA);
      std::exit(1);
    }
    std::vector<Case> out;
    for (const auto& test : nlohmann::json::parse(in)) {
      if (!test.is_object()) continue;
      Case c{test.at("input").get<std::string>(), std::nullopt};
      if (!test.at("base").is_null()) {
        c.base = url::parse(test.at("base").get<std::string>());
        if (!c.base) continue;  // the case is about a failing base
      }
      out.push_back(std::move(c));
    }
    return out;
  }();
  return all;
}

// Time per iteration = time per URL.
void BM_Parse(benchmark::State& state) {
  const auto& all = cases();
  std::size_t i = 0;
  for (auto _ : state) {
    const Case& c = all[i];
    auto parsed = url::parse(c.input, c.base ? &*c.base : nullptr);
    benchmark::DoNotOptimize(parsed);
    if (++i == all.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(all.size()) + " inputs");
}
BENCHMARK(BM_Parse);

// Parse and serialise back: what a caller that keeps the href pays.
void BM_ParseAndHref(benchmark::State& state) {
  const auto& all = cases();
  std::size_t i = 0;
  for (auto _ : state) {
    const Case& c = all[i];
    auto parsed = url::parse(c.input, c.base ? &*c.base : nullptr);
    if (parsed) {
      auto href = parsed->href();
      benchmark::DoNotOptimize(href);
    }
    if (++i == all.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAndHref);

// The shell's typical address: an https URL with a query.
void BM_ParsePanelAddress(benchmark::State& state) {
  for (auto _ : state) {
    auto parsed = url::parse("https://app.ostel.io/?standalone=1&sv=1.1.0.8");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParsePanelAddress);

}  // namespace

BENCHMARK_MAIN();
