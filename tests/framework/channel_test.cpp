#include <thread>

#include "framework/main_thread.h"
#include "framework/runtime.h"
#include "framework_harness.h"

namespace ostel::fw::testing {
namespace {

using ChannelTest = FrameworkTest;

const std::string kLarge = std::string(6U << 20, 'a') + "\xc3\xa9";  // crosses the piece size

// One page call each: command, its arguments as page script, the outcome the page sees.
struct Case {
  const char* command;
  const char* args;
  Json outcome;  // {"ok": value} or {"err": text}
};

const std::vector<Case> kCases = {
    {"echo", "{a: [1, 'b'], n: null}", {{"ok", {{"a", {1, "b"}}, {"n", nullptr}}}}},
    {"bytes", "new Uint8Array([1, 2, 255])", {{"ok", {1, 2, 255}}}},
    {"bytes", "new Uint8Array([7, 8]).buffer", {{"ok", {7, 8}}}},
    {"reject", "{}", {{"err", "plain failure text"}}},
    {"worker", "{}", {{"ok", "answered off the main thread"}}},
    {"large", "{}", {{"ok", kLarge.size() - 1}}},  // one UTF-16 unit for the last letter
    {"refused_cmd", "{}", {{"err", "Command refused_cmd not allowed by ACL"}}},
    {"plugin:x|y", "{}", {{"err", "plugin x not found"}}},
    {"unknown_cmd", "{}", {{"err", "Command unknown_cmd not found"}}},
    {"plugin:event|nosuch", "{}", {{"err", "Command plugin:event|nosuch not found"}}},
    {"drop", "{}", {{"err", "Command drop was dropped without an answer"}}},
};

TEST_F(ChannelTest, RequestsFromALocalPageAreCheckedRoutedAndAnsweredOnce) {
  std::string cases = "[";
  for (const auto& c : kCases) cases += "['" + std::string(c.command) + "', " + c.args + "],";
  cases += "]";
  const std::string index = page("const cases = " + cases + R"js(;
    (async () => {
      const out = [];
      for (const [cmd, args] of cases) {
        try {
          const v = await invoke(cmd, args);
          out.push({ok: cmd === 'large' ? v.length : v});
        } catch (e) {
          out.push({err: typeof e === 'string' ? e : 'not a plain string: ' + e});
        }
      }
      report(out);
    })();
  )js");
  on_command = [&](CommandRequest& request) -> bool {
    const auto& c = request.command;
    if (c == "echo")
      request.responder.resolve(std::get<Json>(request.payload));
    else if (c == "bytes")
      request.responder.resolve(Json(std::get<RawBytes>(request.payload)));
    else if (c == "reject")
      request.responder.reject("plain failure text");
    else if (c == "large")
      request.responder.resolve(kLarge);
    else if (c == "worker") {
      Runtime::get().spawn([r = std::move(request)]() mutable {
        r.responder.resolve(is_main_thread() ? "answered on the main thread"
                                             : "answered off the main thread");
      });
    } else if (c == "drop") {
      CommandRequest dropped = std::move(request);  // released unanswered at scope end
    } else {
      return false;
    }
    return true;
  };
  build(make_context({{"/index.html", index}},
                     {"echo", "bytes", "reject", "worker", "large", "plugin:x|y", "unknown_cmd",
                      "plugin:event|nosuch", "drop"}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          auto w = a->build_window(local_window("main", "index.html"));
          return w ? Result<void>{} : Error{w.error()};
        });
  ASSERT_TRUE(run_until([&] { return !reports.empty(); }, 40000));
  const Json& out = reports[0];
  ASSERT_EQ(out.size(), kCases.size());
  for (std::size_t i = 0; i < kCases.size(); ++i)
    EXPECT_EQ(out[i], kCases[i].outcome) << kCases[i].command << " " << kCases[i].args;
}

TEST_F(ChannelTest, RequestsWithoutTheKeyAreDroppedWithALine) {
  // A forged key from the page itself, and no key at all from an iframe (which never
  // gets the framework's scripts).
  const std::string forge =
      "window.webkit.messageHandlers.__ostel_ipc__.postMessage(JSON.stringify("
      "{key: '0'.repeat(64), cmd: 'forged', args: {}}))"
      ".then(v => 'resolved ' + typeof v, e => 'rejected ' + e)";
  const std::string index = page(R"js(
    const results = {};
    function done() { if (results.page && results.frame) report(results); }
    window.addEventListener('message', (m) => { results.frame = m.data; done(); });
    )js" + forge + R"js(.then(r => { results.page = r; done(); });
    const frame = document.createElement('iframe');
    frame.src = '/frame.html';
    document.body.appendChild(frame);
  )js");
  const std::string frame =
      "<!doctype html><script>window.webkit.messageHandlers.__ostel_ipc__.postMessage("
      "JSON.stringify({cmd: 'forged', args: {}})).then(v => 'resolved ' + typeof v, "
      "e => 'rejected ' + e).then(r => parent.postMessage(r, '*'));</script>";
  std::vector<std::string> handled;
  on_command = [&](CommandRequest& request) {
    handled.push_back(request.command);
    return false;
  };
  build(make_context({{"/index.html", index}, {"/frame.html", frame}}, {"forged"}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          auto w = a->build_window(local_window("main", "index.html"));
          return w ? Result<void>{} : Error{w.error()};
        });
  ::testing::internal::CaptureStderr();
  bool done = run_until([&] { return !reports.empty(); });
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done);
  EXPECT_TRUE(handled.empty());
  // Released unanswered: WebKit settles the page's promise with undefined.
  EXPECT_EQ(reports[0], Json({{"page", "resolved undefined"}, {"frame", "resolved undefined"}}));
  const std::string line =
      "ostel: dropped a command request without the channel key (webview main)";
  std::size_t lines = 0;
  for (auto at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++lines;
  EXPECT_EQ(lines, 2U) << err;
}

TEST_F(ChannelTest, AnAnswerForAGoneWebviewIsReleasedWithoutACrash) {
  bool alive = false;
  std::optional<CommandRequest> held;
  on_command = [&](CommandRequest& request) {
    held.emplace(std::move(request));
    // Close the asking window, then answer: the reply must be released, not delivered.
    post_to_main([&] {
      if (!app->get_webview_window("main")->close()) ADD_FAILURE() << "close";
      held->responder.resolve("too late");
      held.reset();
      post_to_main([&] { alive = true; });
    });
    return true;
  };
  build(make_context({{"/index.html", page("invoke('slow', {});")}, {"/idle.html", page("")}},
                     {"slow"}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          if (!a->build_window(local_window("win-keep", "idle.html"))) return Error{"keep"};
          auto w = a->build_window(local_window("main", "index.html"));
          return w ? Result<void>{} : Error{w.error()};
        });
  EXPECT_TRUE(run_until([&] { return alive; }));
  EXPECT_EQ(app->window_labels(), std::vector<std::string>{"win-keep"});
}

}  // namespace
}  // namespace ostel::fw::testing
