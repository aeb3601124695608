// Nanoseconds per URL over two data sets, read at run time: the inputs of the
// web-platform-tests urltestdata.json (tests/url/data), and 24 ordinary real-world addresses
// (bench/url/data/real-world-urls.txt). Each iteration parses one input, cycling through the
// set, so the time per iteration is the time per URL. Inputs with a base parse against the
// pre-parsed base.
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

std::ifstream open_or_exit(const char* path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(1);
  }
  return in;
}

const std::vector<Case>& wpt_cases() {
  static const std::vector<Case> all = [] {
    std::ifstream in = open_or_exit(OSTEL_URL_TESTDATA);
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

const std::vector<Case>& real_world_cases() {
  static const std::vector<Case> all = [] {
    std::ifstream in = open_or_exit(OSTEL_URL_REAL_WORLD);
    std::vector<Case> out;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) out.push_back({line, std::nullopt});
    }
    return out;
  }();
  return all;
}

// Time per iteration = time per URL; with `href`, the caller also takes the serialization.
void parse_each(benchmark::State& state, const std::vector<Case>& all, bool href) {
  std::size_t i = 0;
  for (auto _ : state) {
    const Case& c = all[i];
    auto parsed = url::parse(c.input, c.base ? &*c.base : nullptr);
    if (href && parsed) {
      auto text = parsed->href();
      benchmark::DoNotOptimize(text);
    }
    benchmark::DoNotOptimize(parsed);
    if (++i == all.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(all.size()) + " inputs");
}

void BM_ParseWpt(benchmark::State& state) { parse_each(state, wpt_cases(), false); }
BENCHMARK(BM_ParseWpt);

void BM_ParseRealWorld(benchmark::State& state) { parse_each(state, real_world_cases(), false); }
BENCHMARK(BM_ParseRealWorld);

// Parse and serialise back: what a caller that keeps the href pays.
void BM_ParseAndHrefWpt(benchmark::State& state) { parse_each(state, wpt_cases(), true); }
BENCHMARK(BM_ParseAndHrefWpt);

void BM_ParseAndHrefRealWorld(benchmark::State& state) {
  parse_each(state, real_world_cases(), true);
}
BENCHMARK(BM_ParseAndHrefRealWorld);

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
