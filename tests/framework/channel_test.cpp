/*
 * Sends commands from pages in real webviews and checks what comes back to them. A test that needs
 * native answers sets on_command; build then creates the windows, and run_until drives the loop
 * until the page has reported or a flag is set. A request is checked against the grants first,
 * then routed to a handler, and its responder settles the promise the page waits on. The tests
 * also cover pages and frames that look for the native handler, requests that cannot be read, and
 * an answer that comes after its window has closed.
 */
#include <thread>

#include "framework/channel_request.h"
#include "framework/main_thread.h"
#include "framework/runtime.h"
#include "tests/framework/framework_harness.h"

namespace ostel::fw::testing {
namespace {

using ChannelTest = FrameworkTest;

// 6U << 20 is 6,291,456 letters. The last letter takes two bytes in UTF-8, so size() is 6,291,458
// while the page counts a length of 6,291,457.
const std::string kLarge = std::string(6U << 20, 'a') + "\xc3\xa9";  // crosses the piece size

// One page call each: command, its arguments as page script, the outcome the page sees.
struct Case {
  const char* command;
  // Pasted into the page as source, not passed as JSON, so it can build a Uint8Array or repeat a
  // string.
  const char* args;
  Json outcome;  // {"ok": value} or {"err": text}
};

// This table reads kLarge.size() while it is being built at start-up, so it has to stay below
// kLarge in the same file. In the "size" case each of the 70000 letters takes two bytes and the
// surrogate pair takes four: 140004.
const std::vector<Case> kCases = {
    {"echo", "{a: [1, 'b'], n: null}", {{"ok", {{"a", {1, "b"}}, {"n", nullptr}}}}},
    {"bytes", "new Uint8Array([1, 2, 255])", {{"ok", {1, 2, 255}}}},
    {"bytes", "new Uint8Array([7, 8]).buffer", {{"ok", {7, 8}}}},
    {"reject", "{}", {{"err", "plain failure text"}}},
    {"worker", "{}", {{"ok", "answered off the main thread"}}},
    {"large", "{}", {{"ok", kLarge.size() - 1}}},  // one UTF-16 unit for the last letter
    // A request this long travels as a text of its own: its UTF-8 size arrives whole.
    {"size", "{t: '\\u00e9'.repeat(70000) + '\\ud83d\\ude00'}", {{"ok", 70000 * 2 + 4}}},
    {"refused_cmd", "{}", {{"err", "Command refused_cmd not allowed by ACL"}}},
    {"plugin:x|y", "{}", {{"err", "plugin x not found"}}},
    {"unknown_cmd", "{}", {{"err", "Command unknown_cmd not found"}}},
    {"plugin:event|nosuch", "{}", {{"err", "Command plugin:event|nosuch not found"}}},
    {"drop", "{}", {{"err", "Command drop was dropped without an answer"}}},
};

TEST_F(ChannelTest, RequestsFromALocalPageAreCheckedRoutedAndAnsweredOnce) {
  std::string cases = "[";
  // The comma after the last entry is harmless, as a script array ignores one trailing comma.
  for (const auto& c : kCases) cases += "['" + std::string(c.command) + "', " + c.args + "],";
  cases += "]";
  // The page awaits each call before it makes the next, so out[i] belongs to case i. For "large"
  // it sends back just the length, which keeps the report small. An error that is not a plain
  // string is marked as such and so cannot match an expected text.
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
    else if (c == "size")
      request.responder.resolve(std::get<Json>(request.payload)["t"].get<std::string>().size());
    else if (c == "worker") {
      // The request is moved into the task because the reference ends when the handler returns,
      // while the task may run later. The responder then answers from the worker thread.
      Runtime::get().spawn([r = std::move(request)]() mutable {
        r.responder.resolve(is_main_thread() ? "answered on the main thread"
                                             : "answered off the main thread");
      });
    } else if (c == "drop") {
      // Releasing a request that was neither resolved nor rejected settles the page's promise with
      // the "was dropped" error. Without that the page would wait on this case and send no report.
      CommandRequest dropped = std::move(request);  // released unanswered at scope end
    } else {
      // False means that no handler knows the command, which the page sees as "not found".
      return false;
    }
    return true;
  };
  // Every command of the table is granted except refused_cmd. The unknown ones need their grant
  // too: without it they would stop at the ACL error and not show what routing does with them.
  build(make_context({{"/index.html", index}},
                     {"echo", "bytes", "reject", "worker", "large", "size", "plugin:x|y",
                      "unknown_cmd", "plugin:event|nosuch", "drop"}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          auto w = a->build_window(local_window("main", "index.html"));
          return w ? Result<void>{} : Error{w.error()};
        });
  ASSERT_TRUE(run_until([&] { return !reports.empty(); }, 40000));
  const Json& out = reports[0];
  // Must stop the test on a mismatch, since reading past the end of a const Json array is
  // undefined.
  ASSERT_EQ(out.size(), kCases.size());
  for (std::size_t i = 0; i < kCases.size(); ++i)
    EXPECT_EQ(out[i], kCases[i].outcome) << kCases[i].command << " " << kCases[i].args;
}

TEST_F(ChannelTest, NoPageOrFrameScriptSeesTheHandler) {
  // The handler lives in the channel's own world: neither the page nor its iframe has it.
  const std::string probe =
      "typeof (window.webkit && window.webkit.messageHandlers && "
      "window.webkit.messageHandlers.__ostel_ipc__)";
  // The && chain in the probe stops at the first missing link, so typeof gives "undefined" even
  // where window.webkit itself is absent. The report waits for the frame's message, so both
  // results arrive together.
  const std::string index = page(R"js(
    const results = {page: )js" + probe +
                                 R"js(};
    window.addEventListener('message', (m) => { results.frame = m.data; report(results); });
    const frame = document.createElement('iframe');
    frame.src = '/frame.html';
    document.body.appendChild(frame);
  )js");
  // The frame has no API object and so cannot report for itself; it posts its findings to the
  // parent page, which sends them on.
  const std::string frame = "<!doctype html><script>parent.postMessage({handler: " + probe +
                            ", api: typeof window.__OSTEL_API__}, '*');</script>";
  build(make_context({{"/index.html", index}, {"/frame.html", frame}}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          auto w = a->build_window(local_window("main", "index.html"));
          return w ? Result<void>{} : Error{w.error()};
        });
  ASSERT_TRUE(run_until([&] { return !reports.empty(); }));
  EXPECT_EQ(reports[0], Json({{"page", "undefined"},
                              {"frame", {{"handler", "undefined"}, {"api", "undefined"}}}}));
}

// raw() listens before it dispatches and keeps only the reply that begins with its own id and a
// space, then strips both. What is left is the bare answer, in which a leading "e" marks an error.
TEST_F(ChannelTest, UnreadableRequestsAreAnsweredAndLogged) {
  // Raw requests as page code can dispatch them itself, and nested arguments through the
  // API: each gets the channel's error answer; only the 64-deep arguments reach a handler.
  const std::string index = page(R"js(
    // `rest` follows the id that leads every request: {"id":ID,REST
    function raw(id, rest) {
      return new Promise((resolve) => {
        document.addEventListener('ostel-ipc-reply', function heard(e) {
          if (!e.detail.startsWith(id + ' ')) return;
          document.removeEventListener('ostel-ipc-reply', heard);
          resolve(e.detail.slice(String(id).length + 1));
        });
        const detail = '{"id":' + id + ',' + rest;
        document.dispatchEvent(new CustomEvent('ostel-ipc-request', {detail}));
      });
    }
    const nest = (n) => { let v = 0; for (let i = 0; i < n; i++) v = [v]; return v; };
    const outcome = (p) => p.then((v) => 'ok', (e) => 'error ' + e);
    (async () => {
      const deep = '['.repeat(100000) + ']'.repeat(100000);
      report({
        notJson: await raw(901, 'not json'),
        nul: await raw(902, '"cmd":"echo","args":{}}\u0000x'),
        loneSurrogate: await raw(903, '"cmd":"echo\ud800","args":{}}'),
        longLoneSurrogate: await raw(907, '"cmd":"echo","args":{"t":"' + 'a'.repeat(70000) + '\ud800"}}'),
        noCommand: await raw(904, '"args":{}}'),
        badBytes: await raw(905, '"cmd":"echo","bytes":"a=b="}'),
        deepRaw: await raw(906, '"cmd":"echo","args":' + deep + '}'),
        deepApi: await outcome(invoke('echo', JSON.parse(deep))),
        depth64: await outcome(invoke('echo', nest(64))),
        depth65: await outcome(invoke('echo', nest(65))),
      });
    })();
  )js");
  // Counts the requests that got as far as a handler.
  int echoed = 0;
  on_command = [&](CommandRequest& request) {
    ++echoed;
    request.responder.resolve(std::get<Json>(request.payload));
    return true;
  };
  build(make_context({{"/index.html", index}}, {"echo"}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          auto w = a->build_window(local_window("main", "index.html"));
          return w ? Result<void>{} : Error{w.error()};
        });
  ::testing::internal::CaptureStderr();
  bool done = run_until([&] { return !reports.empty(); }, 40000);
  // Taken before the assertion below: if that one ended the test first, stderr would stay
  // captured.
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done);
  // The same text reaches the page in two forms: behind the "e" of a raw reply, and through the
  // API as a rejected promise, to which outcome() adds "error ".
  const std::string invalid = "e" + std::string(kInvalidRequest);
  const std::string rejected = "error " + std::string(kInvalidRequest);
  // The page's own JSON.stringify gives up on this depth before anything is sent.
  EXPECT_TRUE(reports[0]["deepApi"].get<std::string>().starts_with("error ")) << reports[0];
  // The wording of this error is the script engine's own, so it is taken out before the exact
  // comparison of the rest.
  reports[0].erase("deepApi");
  EXPECT_EQ(reports[0], Json({{"notJson", invalid},
                              {"nul", invalid},
                              {"loneSurrogate", invalid},
                              {"longLoneSurrogate", invalid},
                              {"noCommand", invalid},
                              {"badBytes", invalid},
                              {"deepRaw", invalid},
                              {"depth64", "ok"},
                              {"depth65", rejected}}));
  // Only depth64 was passed on; the invalid requests ended before on_command.
  EXPECT_EQ(echoed, 1);
  // The page gets one general text for every kind of bad request; the particular reason goes to
  // stderr, with the label of the webview.
  for (const char* why : {"not one JSON object, or arguments nested deeper than 64",
                          "not valid Unicode", "no command name", "bytes that are not base64"}) {
    EXPECT_NE(err.find("ostel: invalid command request from webview main: " + std::string(why)),
              std::string::npos)
        << why << "\n"
        << err;
  }
}

TEST_F(ChannelTest, AnAnswerForAGoneWebviewIsReleasedWithoutACrash) {
  bool alive = false;
  std::optional<CommandRequest> held;
  on_command = [&](CommandRequest& request) {
    // Holding the request keeps it unanswered after the handler returns. It lives outside the
    // lambda so that the posted step can still reach it.
    held.emplace(std::move(request));
    // Close the asking window, then answer: the reply must be released, not delivered.
    post_to_main([&] {
      if (!app->get_webview_window("main")->close()) ADD_FAILURE() << "close";
      held->responder.resolve("too late");
      held.reset();
      // Posted once more so that anything the late answer itself put on the loop can run first;
      // alive then shows that the loop got past it.
      post_to_main([&] { alive = true; });
    });
    return true;
  };
  build(make_context({{"/index.html", page("invoke('slow', {});")}, {"/idle.html", page("")}},
                     {"slow"}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          // Built first, and still open when main closes, so exactly this label must be left at
          // the end.
          if (!a->build_window(local_window("win-keep", "idle.html"))) return Error{"keep"};
          auto w = a->build_window(local_window("main", "index.html"));
          return w ? Result<void>{} : Error{w.error()};
        });
  // This page sends no report, so the flag is noticed by the regular check every 20 ms.
  EXPECT_TRUE(run_until([&] { return alive; }));
  EXPECT_EQ(app->window_labels(), std::vector<std::string>{"win-keep"});
}

}  // namespace
}  // namespace ostel::fw::testing
