/*
 * Checks events between native code and pages, and that listening needs a grant. Two windows load
 * one page, tell themselves apart by the label in their address, and report each event they hear.
 * Once both are listening, a native thread emits "ping"; the main page answers it with two events
 * of its own, and the test waits until every expected delivery has been reported once.
 */
#include <thread>

#include "tests/framework/framework_harness.h"

namespace ostel::fw::testing {
namespace {

using EventTest = FrameworkTest;

TEST_F(EventTest, NativeAndPageEventsReachListenersWithTheirPayload) {
  // Each page listens to three events and reports what reaches it; the main page answers
  // the native "ping" by emitting "page-ev" to all and "only-b" to win-b.
  const std::string index = page(R"js(
    const label = new URLSearchParams(location.search).get('label');
    const api = window.__OSTEL_API__;
    const got = (e) => report({label, event: e.event, payload: e.payload});
    Promise.all(['ping', 'page-ev', 'only-b'].map(name => api.event.listen(name, (e) => {
      got(e);
      if (e.event === 'ping' && label === 'main') {
        api.event.emit('page-ev', {m: 2});
        api.event.emitTo('win-b', 'only-b', {k: 3});
      }
    }))).then(() => report({label, ready: true}), (e) => report({label, error: e}));
  )js");
  // Declared outside the predicate because it is started in there and joined after the wait.
  std::thread emitter;
  build(make_context({{"/index.html", index}},
                     {"plugin:event|listen", "plugin:event|emit", "plugin:event|emit_to"}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          for (const char* label : {"main", "win-b"})
            if (!a->build_window(local_window(label, std::string("index.html?label=") + label)))
              return Error{"window"};
          return {};
        });
  // Compares whole JSON values, so label, event name and payload must all match for a report to
  // count.
  auto count = [&](const Json& wanted) {
    return std::count(reports.begin(), reports.end(), wanted);
  };
  auto ready = [&] {
    return count({{"label", "main"}, {"ready", true}}) +
               count({{"label", "win-b"}, {"ready", true}}) ==
           2;
  };
  const std::vector<Json> expected = {
      {{"label", "main"}, {"event", "ping"}, {"payload", {{"n", 1}}}},
      {{"label", "win-b"}, {"event", "ping"}, {"payload", {{"n", 1}}}},
      {{"label", "main"}, {"event", "page-ev"}, {"payload", {{"m", 2}}}},
      {{"label", "win-b"}, {"event", "page-ev"}, {"payload", {{"m", 2}}}},
      {{"label", "win-b"}, {"event", "only-b"}, {"payload", {{"k", 3}}}},
  };
  EXPECT_TRUE(run_until([&] {
    // Once both pages listen, emit natively from another thread, as a task would.
    if (ready() && !emitter.joinable())
      emitter = std::thread([&] { app->emit("ping", Json{{"n", 1}}); });
    // Asks for exactly one copy. A delivery that came twice would keep this false until the
    // time-out, so duplicates fail the test as surely as losses.
    for (const auto& e : expected)
      if (count(e) != 1) return false;
    // joinable() stays true from the start of the thread until join, so it also serves as the
    // "already emitted" mark, although this predicate runs many times.
    return true;
  })) << Json(reports).dump(-1, ' ', false, Json::error_handler_t::replace);
  // A std::thread destroyed while joinable ends the process. Joining here also makes sure that the
  // thread is done with app before TearDown releases it.
  if (emitter.joinable()) emitter.join();
  // The event was addressed to win-b alone, so main must not have heard it although it listens for
  // that name.
  EXPECT_EQ(count({{"label", "main"}, {"event", "only-b"}, {"payload", {{"k", 3}}}}), 0);
}

TEST_F(EventTest, ListeningWithoutAGrantIsRefused) {
  const std::string index = page(R"js(
    window.__OSTEL_API__.event.listen('ping', () => {}).then(() => report('listening'),
                                                             (e) => report(e));
  )js");
  // With no keys passed, only "report" is granted; that is how the page can still tell the test
  // about the refusal.
  build(make_context({{"/index.html", index}}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          auto w = a->build_window(local_window("main", "index.html"));
          return w ? Result<void>{} : Error{w.error()};
        });
  ASSERT_TRUE(run_until([&] { return !reports.empty(); }));
  EXPECT_EQ(reports[0], "Command plugin:event|listen not allowed by ACL");
}

}  // namespace
}  // namespace ostel::fw::testing
