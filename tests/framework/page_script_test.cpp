#include "tests/framework/framework_harness.h"

namespace ostel::fw::testing {
namespace {

using PageScriptTest = FrameworkTest;

TEST_F(PageScriptTest, RunAtDocumentStartBeforeThePageAndMainFrameOnlyStaysOutOfIframes) {
  const std::string index =
      page(R"js(
    const frame = document.createElement('iframe');
    frame.onload = () => {
      const w = frame.contentWindow;
      report({
        order: window.__order,
        frameOrder: w.__order,
        apiInFrame: typeof w.__OSTEL_API__,
        transportInFrame: typeof w.__OSTEL_IPC__,
      });
    };
    frame.src = '/frame.html';
    document.body.appendChild(frame);
  )js",
           "<script>window.__order = (window.__order || []).concat('page');</script>");
  const std::string frame =
      "<!doctype html><script>window.__order = (window.__order || []).concat('frame-page');"
      "</script>";
  build(make_context({{"/index.html", index}, {"/frame.html", frame}}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          auto options = local_window("main", "index.html");
          options.page_scripts = {
              {"window.__order = (window.__order || []).concat("
               "'main-only:' + typeof window.__OSTEL_API__);",
               true},
              {"window.__order = (window.__order || []).concat('all-frames');", false},
          };
          auto w = a->build_window(options);
          return w ? Result<void>{} : Error{w.error()};
        });
  ASSERT_TRUE(run_until([&] { return !reports.empty(); }));
  const Json& r = reports[0];
  // The framework's scripts ran first (the API existed), then the window's in their order,
  // then the page's own.
  EXPECT_EQ(r["order"], Json({"main-only:object", "all-frames", "page"}));
  EXPECT_EQ(r["frameOrder"], Json({"all-frames", "frame-page"}));
  EXPECT_EQ(r["apiInFrame"], "undefined");
  EXPECT_EQ(r["transportInFrame"], "undefined");
}

}  // namespace
}  // namespace ostel::fw::testing
