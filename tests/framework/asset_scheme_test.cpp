/*
 * Checks that a packed page comes out of the asset table exactly as it went in, and that a webview
 * gets it through the application's own scheme. The first test calls the table directly. The
 * second puts a counting subclass into a running application and lets a page fetch itself. The
 * application owns that table, so the count is a static member, set to zero before build and read
 * after the page has reported.
 */
#include <atomic>

#include "tests/framework/framework_harness.h"

namespace ostel::fw::testing {
namespace {

TEST(AssetTableTest, GetDecodesTheStoredStreamAndNothingElse) {
  const std::string html(5000, 'x');
  auto stream = brotli("<!doctype html>" + html);
  // Five bytes hold the start of the stream but not its end; get must then give nothing rather
  // than part of a page.
  auto cut = std::vector<std::uint8_t>(stream.begin(), stream.begin() + 5);
  std::vector<std::uint8_t> junk = {0x1b, 0xff, 0xff, 0xff, 0x00};
  // One byte after a complete stream is enough to refuse the entry.
  auto trailing = stream;
  trailing.push_back(0);
  AssetTable table(
      {{"/index.html", stream}, {"/cut", cut}, {"/junk", junk}, {"/trailing", trailing}});

  auto page = table.get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(std::string(page->begin(), page->end()), "<!doctype html>" + html);
  // Paths are matched with their leading slash, so "index.html" misses although "/index.html" is
  // there.
  for (const char* bad : {"/missing.html", "index.html", "/cut", "/junk", "/trailing"})
    EXPECT_FALSE(table.get(bad).has_value()) << bad;
}

// Counts decodes, to see that every request decodes afresh.
class CountingAssets : public AssetTable {
 public:
  using AssetTable::AssetTable;
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override {
    if (path == "/index.html") ++index_reads;
    return AssetTable::get(path);
  }
  static inline std::atomic<int> index_reads{0};
};

using AssetSchemeTest = FrameworkTest;

TEST_F(AssetSchemeTest, ServesIndexDecodedAfreshEachTimeAndNothingForOtherPaths) {
  const std::string index = page(R"js(
    Promise.all([
      fetch('/index.html').then(r => r.text()).then(t => t.length, e => 'failed: ' + e),
      fetch('/missing.html').then(r => 'status ' + r.status, e => 'failed')
    ]).then(([self, missing]) => report({title: document.title, self, missing}));
  )js",
                                 "<title>placeholder</title>");
  // The table holds spans, not copies. The fixture releases the application in TearDown, after
  // this body's locals are gone, so the bytes need static storage.
  static std::vector<std::uint8_t> stored;
  stored = brotli(index);
  auto context = make_context({});
  context.assets = std::make_unique<CountingAssets>(
      AssetTable::Map{{"/index.html", std::span<const std::uint8_t>(stored)}});
  CountingAssets::index_reads = 0;
  build(std::move(context), [&](const std::shared_ptr<Application>& a) -> Result<void> {
    auto w = a->build_window(local_window("main", "index.html"));
    return w ? Result<void>{} : Error{w.error()};
  });
  ASSERT_TRUE(run_until([&] { return reports.size() == 1; }));
  // The page itself and its own fetch of /index.html: two decodes.
  EXPECT_EQ(CountingAssets::index_reads.load(), 2);
  auto window = app->get_webview_window("main");
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->navigate("ostel-app://localhost/index.html").ok());
  ASSERT_TRUE(run_until([&] { return reports.size() == 2; }));
  // Navigating loads the page again and its script fetches it again: 2 + 2.
  EXPECT_EQ(CountingAssets::index_reads.load(), 4);
  for (const auto& r : reports) {
    EXPECT_EQ(r["title"], "placeholder");
    // The page counts UTF-16 units and size() counts bytes; they agree because this page is plain
    // ASCII.
    EXPECT_EQ(r["self"], index.size());
    EXPECT_EQ(r["missing"], "failed");
  }
}

}  // namespace
}  // namespace ostel::fw::testing
