/*
 * Loads pages through PageView with the page script in place and checks its three parts: the
 * function that picks the address to return to, the bridge from window messages to speech
 * commands, and the guard that leaves launcher pages. Speech tests install a recording script API
 * through the page prefix, dispatch messages, let promises settle and compare the recorded calls
 * and replies as JSON text. Guard tests put the panel address in the prefix instead and compare
 * the navigations the page started. The prefix has to be set before load(), because the script
 * acts while the page loads. main() needs a display for anything but listing the tests.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ostel/build_config.h"
#include "page-script/page_script.h"
#include "tests/page-script/page_view.h"

namespace ostel::test {
namespace {

// A JS string literal for a text made of printable ASCII.
std::string js(const std::string& text) {
  // Only the quote and the backslash need escaping for such text: it's becomes 'it\'s'. A line
  // break would make the literal invalid.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// Carries a query, so the tests can see that the query survives the return, and the guard's own
// counter has to be joined with & instead of a question mark.
const std::string kPanel = "https://app.ostel.io/app/pelquin?standalone=1&sv=1.1.0.8";

// ---------------------------------------------------------------------------------------
// __oslScopeTarget

TEST(ScopeTarget, FollowsEveryRule) {
  // The first three strings after why are the arguments of the call; an empty expected string
  // means that the page stays where it is.
  struct Case {
    const char* why;
    std::string start, here, referrer, expected;
  };
  const std::string host = "https://app.ostel.io";
  const Case cases[] = {
      {"launcher root", kPanel, host + "/", "", kPanel},
      {"launcher root without a path", kPanel, host, "", kPanel},
      {"launcher /index.html", kPanel, host + "/index.html", "", kPanel},
      {"launcher /index.htm", kPanel, host + "/index.htm", "", kPanel},
      {"launcher /home", kPanel, host + "/home", "", kPanel},
      {"launcher with another query and a fragment", kPanel, host + "/?x=1#auth=1", "", kPanel},
      {"start's full parsed address", "https://APP.ostel.io:443/app/pelquin#top", host + "/", "",
       host + "/app/pelquin#top"},
      {"/home/x is no launcher path", kPanel, host + "/home/x", "", ""},
      {"other host", kPanel, "https://other.ostel.io/", "", ""},
      {"other scheme", kPanel, "http://app.ostel.io/", "", ""},
      {"other port", kPanel, "https://app.ostel.io:8443/", "", ""},
      {"start not under /app/", "https://app.ostel.io/pelquin", host + "/", "", ""},
      {"start /app/ without a name", "https://app.ostel.io/app/", host + "/", "", ""},
      {"start /app//x", "https://app.ostel.io/app//x", host + "/", "", ""},
      {"browser panel", "https://app.ostel.io/app/browser", host + "/", "", ""},
      {"browser panel, deeper start", "https://app.ostel.io/app/browser/tab", host + "/", "", ""},
      {"own path", kPanel, host + "/app/pelquin", "", ""},
      {"own path and /", kPanel, host + "/app/pelquin/", "", ""},
      {"below own path", kPanel, host + "/app/pelquin/settings", "", ""},
      {"own path, start deeper", "https://app.ostel.io/app/pelquin/a/b", host + "/app/pelquin/c",
       "", ""},
      {"keep auth", kPanel, host + "/?auth=1&next=/x", "", ""},
      {"keep next", kPanel, host + "/?next=", "", ""},
      {"keep redirect", kPanel, host + "/?redirect=%2F", "", ""},
      {"keep share", kPanel, host + "/?share", "", ""},
      {"keep ostel_sso", kPanel, host + "/?a=1&ostel_sso=1", "", ""},
      {"keep signin", kPanel, host + "/?signin=1", "", ""},
      {"keep login", kPanel, host + "/?login=x", "", ""},
      {"keep ticket", kPanel, host + "/home?ticket=abc", "", ""},
      {"pelquinx is not the own panel", kPanel, host + "/app/pelquinx", "", ""},
      {"pelquinx after the launcher", kPanel, host + "/app/pelquinx", host + "/", kPanel},
      {"pelquinx after /home", kPanel, host + "/app/pelquinx", host + "/home?a=1", kPanel},
      {"pelquinx after another page", kPanel, host + "/app/pelquinx", host + "/app/other", ""},
      {"pelquinx after a foreign launcher", kPanel, host + "/app/pelquinx", "https://x.io/", ""},
      {"pelquinx, referrer not a URL", kPanel, host + "/app/pelquinx", "not a url", ""},
      {"pelquinx, keep parameter wins", kPanel, host + "/app/pelquinx?login=1", host + "/", ""},
      {"start not a URL", "not a url", host + "/", "", ""},
      {"here not a URL", kPanel, "::", "", ""},
      {"empty start", "", host + "/", "", ""},
  };
  // One page serves all rows, because the function gets its addresses as arguments and not from
  // the document.
  PageView page;
  page.load("https://app.ostel.io/app/pelquin");
  for (const Case& c : cases) {
    std::string answer = page.run("return window.__oslScopeTarget(" + js(c.start) + ", " +
                                  js(c.here) + ", " + js(c.referrer) + ");");
    EXPECT_EQ(answer, c.expected) << c.why;
  }
}

// ---------------------------------------------------------------------------------------
// Speech bridge

// A stand-in for the framework's script API that records every invoke; `mode` decides how
// tts_available answers. Pongs posted to this window are recorded instead of delivered.
std::string speech_prefix(const std::string& mode) {
  // The fake records a call before acting on the mode, so throws leaves one probe in __calls,
  // while missing installs no API and leaves none. A mode without a branch of its own, such as
  // available, falls through to a promise of true; commands-fail does so for the probe only and
  // rejects other commands. plain returns a bare true, not a promise, and pending keeps the probe
  // open until __release is called. Events from __send have the page's own origin and no source
  // unless told otherwise, so replies go through the replaced window.postMessage and land in
  // __posted.
  return "window.__fakeMode = " + js(mode) + ";\n" + R"script(
window.__calls = [];
window.__posted = [];
window.__rejections = 0;
window.addEventListener('unhandledrejection', function () { window.__rejections++; });
window.__realPost = window.postMessage;
window.postMessage = function (message, target) { window.__posted.push([message, target]); };
window.__send = function (data, origin, source) {
  window.dispatchEvent(new MessageEvent('message', {
    data: data, origin: origin === undefined ? window.origin : origin, source: source || null}));
};
window.__settle = function () { return new Promise(function (r) { setTimeout(r, 30); }); };
(function () {
  var mode = window.__fakeMode;
  if (mode === 'missing') return;
  window.__OSTEL_API__ = {core: {invoke: function (name, args) {
    window.__calls.push([name, args]);
    if (mode === 'throws') throw new Error('channel gone');
    if (name !== 'tts_available') {
      return mode === 'commands-fail' ? Promise.reject('no tts backend') : Promise.resolve(null);
    }
    if (mode === 'plain') return true;
    if (mode === 'unavailable') return Promise.resolve(false);
    if (mode === 'rejects') return Promise.reject('denied');
    if (mode === 'pending') return new Promise(function (r) { window.__release = r; });
    return Promise.resolve(true);
  }}};
})();
)script";
}

// Both members hold JSON text: calls is a list of [name, arguments] pairs, posted a list of
// [message, target origin] pairs. They are compared as strings, so the order of object members
// counts too.
struct Seen {
  std::string calls, posted;
};

// Loads a page with the stand-in API, runs `actions`, lets the page settle.
Seen run_speech(const std::string& mode, const std::string& actions,
                const std::string& address = "https://app.ostel.io/app/pelquin") {
  // A new view for each run, so an earlier probe answer or recorded call cannot carry over.
  PageView page;
  page.set_prefix(speech_prefix(mode));
  page.load(address);
  // The added pause lets the probe and the command that follows it finish before the two lists are
  // read.
  page.run(actions + "\nawait __settle();");
  return {page.run("return JSON.stringify(__calls);"),
          page.run("return JSON.stringify(__posted);")};
}

// The call that asks whether speech is available. Expected lists hold it at most once, since the
// answer is kept for the life of the page.
const std::string kProbe = R"(["tts_available",{}])";

TEST(SpeechBridge, SpeaksWithDefaultsAfterOneProbe) {
  // The first message triggers the probe and is spoken once the answer arrives. The pause before
  // the second matters, because a speak that arrives while the probe is open is dropped.
  Seen seen = run_speech("available", R"(
    __send({type: 'ostel.tts.speak', text: '  salam donya \n'});
    await __settle();
    __send({type: 'ostel.tts.speak', text: 'dobare', lang: 'en-US', rate: 2});
  )");
  EXPECT_EQ(seen.calls, "[" + kProbe +
                            R"(,["tts_speak",{"text":"salam donya","lang":"fa-IR","rate":1}])"
                            R"(,["tts_speak",{"text":"dobare","lang":"en-US","rate":2}]])");
}

TEST(SpeechBridge, CutsAndTrimsTheText) {
  struct Case {
    const char* why;
    std::string text_expression;
    std::string expected;  // the spoken text as JSON, or "" for nothing invoked at all
  };
  // The cut at 400 UTF-16 units comes first, the trim second. 398 letters, three blanks and b make
  // 402 units; the cut leaves 398 letters and two blanks, and the trim leaves 398 letters. An
  // emoji takes two units: after 399 letters only its first half would fit, so that half is
  // dropped, while after 398 letters it ends exactly at 400 and stays. 400 blanks before the words
  // leave nothing to speak, so nothing is invoked.
  const Case cases[] = {
      {"longer than 400", "'a'.repeat(450)", "\"" + std::string(400, 'a') + "\""},
      {"trimmed after the cut", "'a'.repeat(398) + '   b'", "\"" + std::string(398, 'a') + "\""},
      {"half a pair at the cut", "'a'.repeat(399) + '\\u{1F600}'",
       "\"" + std::string(399, 'a') + "\""},
      {"a whole pair before the cut", "'a'.repeat(398) + '\\u{1F600}'",
       "\"" + std::string(398, 'a') + "\xF0\x9F\x98\x80\""},
      {"blanks only", "'  \\n\\t '", ""},
      {"no-break spaces only", "'\\u00a0\\u00a0'", ""},
      {"blanks beyond the cut only", "' '.repeat(400) + 'words'", ""},
      {"not a string", "42", ""},
  };
  for (const Case& c : cases) {
    Seen seen = run_speech("available",
                           "__send({type: 'ostel.tts.speak', text: " + c.text_expression + "});");
    if (c.expected.empty()) {
      EXPECT_EQ(seen.calls, "[]") << c.why;  // not even a probe
    } else {
      EXPECT_EQ(seen.calls, "[" + kProbe + R"(,["tts_speak",{"text":)" + c.expected +
                                R"(,"lang":"fa-IR","rate":1}]])")
          << c.why;
    }
  }
}

TEST(SpeechBridge, DefaultsTheLanguageAndTheRate) {
  struct Case {
    std::string members;
    std::string expected;
  };
  // A rate outside the accepted range is replaced by 1, not clamped: 2.5 gives 1 while 2 and 0.01
  // pass unchanged. A numeric string is not converted, so '1.5' also gives 1. For the language
  // only the type matters: de_DE is passed on as written, the number 5 becomes fa-IR.
  const Case cases[] = {
      {"lang: ''", R"("lang":"","rate":1)"},
      {"lang: 'de_DE'", R"("lang":"de_DE","rate":1)"},
      {"lang: 5", R"("lang":"fa-IR","rate":1)"},
      {"rate: 0", R"("lang":"fa-IR","rate":1)"},
      {"rate: -1", R"("lang":"fa-IR","rate":1)"},
      {"rate: 2.5", R"("lang":"fa-IR","rate":1)"},
      {"rate: '1.5'", R"("lang":"fa-IR","rate":1)"},
      {"rate: NaN", R"("lang":"fa-IR","rate":1)"},
      {"rate: 2", R"("lang":"fa-IR","rate":2)"},
      {"rate: 0.01", R"("lang":"fa-IR","rate":0.01)"},
  };
  for (const Case& c : cases) {
    Seen seen =
        run_speech("available", "__send({type: 'ostel.tts.speak', text: 'x', " + c.members + "});");
    EXPECT_EQ(seen.calls, "[" + kProbe + R"(,["tts_speak",{"text":"x",)" + c.expected + "}]]")
        << c.members;
  }
}

TEST(SpeechBridge, AcceptsOnlyItsOwnOriginThePlatformAndLocalHosts) {
  // Taken from the build configuration, so the rows follow whatever domain the build is made for.
  const std::string domain = build::platform_domain;
  struct Case {
    std::string origin;
    bool accepted;
  };
  const Case cases[] = {
      {"https://example.org", true},  // the page's own origin
      {"https://" + domain, true},
      {"https://a.b." + domain, true},
      {"http://" + domain + ":8080", true},
      {"https://localhost", true},
      {"http://localhost:3000", true},
      {"http://127.0.0.1:9", true},
      {"http://example.org", false},
      {"https://sub.example.org", false},
      {"https://evil" + domain, false},
      {"https://" + domain + ".evil.example", false},
      {"https://127.0.0.2", false},
      {"https://[::1]", false},
      {"null", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The page lives on example.org, outside the platform domain, so the platform rows cannot pass
    // merely by being the page's own origin. The ping goes first and settles, so the speak already
    // finds the probe answered.
    Seen seen = run_speech("available",
                           "__send({type: 'ostel.tts.ping'}, " + js(c.origin) +
                               ");"
                               "await __settle();"
                               "__send({type: 'ostel.tts.speak', text: 'x'}, " +
                               js(c.origin) + ");",
                           "https://example.org/app/pelquin");
    if (c.accepted) {
      std::string target = c.origin == "null" ? "*" : c.origin;
      EXPECT_EQ(seen.posted, R"([[{"type":"ostel.tts.pong"},")" + target + "\"]]") << c.origin;
      EXPECT_NE(seen.calls.find("tts_speak"), std::string::npos) << c.origin;
    } else {
      EXPECT_EQ(seen.calls, "[]") << c.origin;  // no probe either
      EXPECT_EQ(seen.posted, "[]") << c.origin;
    }
  }
}

TEST(SpeechBridge, AnOpaqueOwnOriginIsAnsweredWithAStarTarget) {
  // about:blank has an opaque origin, "null": accepted only because it is the page's own.
  Seen seen = run_speech("available", "__send({type: 'ostel.tts.ping'}, 'null');", "about:blank");
  // postMessage does not take the text null as a target origin, so a star is the only way to reach
  // such a page.
  EXPECT_EQ(seen.posted, R"([[{"type":"ostel.tts.pong"},"*"]])");
}

// The message is posted by code evaluated inside the frame, which makes the frame the event's
// source. It uses __realPost because the prefix replaced the parent's postMessage with a recorder.
// The frame's own postMessage is replaced as well, so the pong is caught there; the empty window
// list shows that a known source is preferred over the page's own window.
TEST(SpeechBridge, AnswersAPingFromARealSourceWindow) {
  PageView page;
  page.set_prefix(speech_prefix("available"));
  page.load("https://app.ostel.io/app/pelquin");
  // A real message from a same-origin child frame: the pong goes back to that frame.
  std::string answer = page.run(R"script(
    var frame = document.createElement('iframe');
    document.body.appendChild(frame);
    var got = [];
    frame.contentWindow.postMessage = function (m, o) { got.push([m, o]); };
    frame.contentWindow.eval(
        "parent.__realPost.call(parent, {type: 'ostel.tts.ping'}, '*')");
    await __settle();
    return JSON.stringify({frame: got, window: __posted});
  )script");
  EXPECT_EQ(answer,
            R"({"frame":[[{"type":"ostel.tts.pong"},"https://app.ostel.io"]],"window":[]})");
}

TEST(SpeechBridge, WithoutSpeechPingsGetNoPongAndNothingIsSpoken) {
  // Five ways to end up without speech: a false answer, a rejection, a result that is not a
  // promise, no API at all, and an invoke that throws. Even the bare true of plain counts as no
  // speech.
  const char* modes[] = {"unavailable", "rejects", "plain", "missing", "throws"};
  for (const char* mode : modes) {
    Seen seen = run_speech(mode, R"(
      __send({type: 'ostel.tts.ping'});
      __send({type: 'ostel.tts.speak', text: 'x'});
      __send({type: 'ostel.tts.stop'});
      __send({type: 'ostel.tts.ping'});
    )");
    EXPECT_EQ(seen.posted, "[]") << mode;
    // Without an API there is no invoke to record. In the other modes the first ping causes the
    // one probe, and its outcome also settles the messages after it.
    std::string expected_calls = std::string(mode) == "missing" ? "[]" : "[" + kProbe + "]";
    EXPECT_EQ(seen.calls, expected_calls) << mode;  // one probe per page, then nothing
  }
}

TEST(SpeechBridge, APingDuringThePendingProbeGetsNoPong) {
  // Two different origins, so the target of a recorded pong tells which of the pings was answered.
  const std::string one = "https://one." + std::string(build::platform_domain);
  const std::string two = "https://two." + std::string(build::platform_domain);
  Seen seen = run_speech("pending", "__send({type: 'ostel.tts.ping'}, " + js(one) + ");" +
                                        "__send({type: 'ostel.tts.ping'}, " + js(two) + ");" +
                                        R"script(
    __send({type: 'ostel.tts.speak', text: 'early'});
    await __settle();
    __release(true);
    await __settle();
    __send({type: 'ostel.tts.ping'});
    __send({type: 'ostel.tts.speak', text: 'later'});
  )script");
  // The first ping waits for the probe; the second ping and the early speak see "false".
  EXPECT_EQ(seen.posted, R"([[{"type":"ostel.tts.pong"},")" + one +
                             R"("],[{"type":"ostel.tts.pong"},"https://app.ostel.io"]])");
  // The text early is missing even after the probe has succeeded: a speak sent in the meantime is
  // dropped, not queued. The single probe shows that the second ping did not start another one.
  EXPECT_EQ(seen.calls,
            "[" + kProbe + R"(,["tts_speak",{"text":"later","lang":"fa-IR","rate":1}]])");
}

TEST(SpeechBridge, StopsOnlyOnceSpeechIsKnownToBeThere) {
  // The stop that comes before the probe has been answered is not sent later either, so two stop
  // messages lead to one tts_stop. The ping in between is what makes speech known to be available.
  Seen seen = run_speech("available", R"(
    __send({type: 'ostel.tts.stop'});
    await __settle();
    __send({type: 'ostel.tts.ping'});
    await __settle();
    __send({type: 'ostel.tts.stop'});
  )");
  EXPECT_EQ(seen.calls, "[" + kProbe + R"(,["tts_stop",{}]])");
}

TEST(SpeechBridge, IgnoresOtherMessagesAndFailedCommands) {
  PageView page;
  // In this mode the probe succeeds and the commands after it reject, which is how a rejection
  // reaches the bridge's speak and stop paths.
  page.set_prefix(speech_prefix("commands-fail"));
  page.load("https://app.ostel.io/app/pelquin");
  // The first five messages must cause no call at all, not even the probe; ostel.ttsx.speak
  // catches a type check that compares too short a prefix. After that, speak adds the probe and
  // tts_speak, and stop adds tts_stop, which makes three calls.
  std::string answer = page.run(R"(
    __send(null);
    __send('ostel.tts.speak');
    __send({type: 'ostel.tts.other'});
    __send({type: 'ostel.ttsx.speak', text: 'x'});
    __send({type: 5});
    await __settle();
    var quiet = __calls.length;
    __send({type: 'ostel.tts.speak', text: 'x'});
    await __settle();
    __send({type: 'ostel.tts.stop'});
    await __settle();
    return JSON.stringify({quiet: quiet, calls: __calls.length, rejections: __rejections,
                           desktop: window.__OSTEL_DESKTOP__});
  )");
  // The failed speak and stop reach no unhandled-rejection handler of the page.
  EXPECT_EQ(answer, R"({"quiet":0,"calls":3,"rejections":0,"desktop":true})");
}

TEST(PageScript, InstallsOnlyOnce) {
  PageView page;
  page.set_prefix(speech_prefix("available"));
  // The script text reaches the page as the extra argument of run(), named text. The indirect eval
  // below runs it in global scope, as an injected script would run, and not inside the function
  // that wraps the test code.
  page.load("https://app.ostel.io/app/pelquin");
  // The whole script once more, as a second injection into the same document would run it.
  std::string answer = page.run(R"(
    window.__oslScopeTarget = 'first';
    (0, eval)(text);
    __send({type: 'ostel.tts.speak', text: 'x'});
    await __settle();
    return JSON.stringify([__calls.length, window.__oslScopeTarget]);
  )",
                                std::string(page_script::bridge_script()));
  // Two calls are one probe and one tts_speak; a second message listener would have added to them.
  // The marker first survives because the repeated run stops before it defines __oslScopeTarget
  // again.
  EXPECT_EQ(answer, R"([2,"first"])");
}

// ---------------------------------------------------------------------------------------
// Launcher guard, across real page loads

std::string guard_prefix(const std::string& panel, bool storage_throws = false) {
  // The guard takes the panel address from this global while the page loads, so it has to be in
  // the prefix; setting it after load() would be too late.
  std::string prefix = "window.__OSL_PANEL_URL = " + js(panel) + ";\n";
  // The getter itself throws, so merely reading window.sessionStorage fails, before any getItem or
  // setItem call.
  if (storage_throws) {
    prefix += R"script(
Object.defineProperty(window, 'sessionStorage', {configurable: true, get: function () {
  throw new DOMException('storage is off', 'SecurityError');
}});
)script";
  }
  return prefix;
}

// Loads `address` and answers the navigations that the page started by itself.
std::vector<std::string> arrive(PageView& page, const std::string& address) {
  page.load(address);
  // The pause gives a navigation started by the guard time to be noticed before the list is taken.
  page.run("await new Promise(function (r) { setTimeout(r, 30); });");
  return page.take_navigations();
}

using Navigations = std::vector<std::string>;

TEST(LauncherGuard, BouncesBackToThePanelThreeTimesAtMost) {
  PageView page;
  // The same view is used for all arrivals, because the bounce count lives in the session storage
  // that its loads share.
  page.set_prefix(guard_prefix(kPanel));
  for (int arrival = 1; arrival <= 3; ++arrival) {
    EXPECT_EQ(arrive(page, "https://app.ostel.io/"), Navigations{kPanel}) << arrival;
  }
  // The fourth arrival within the window stays on the launcher page.
  EXPECT_EQ(arrive(page, "https://app.ostel.io/home"), Navigations{});
  // The refused arrival leaves the count at 3 instead of raising it to 4.
  EXPECT_EQ(page.run("return JSON.parse(sessionStorage.getItem('ostel.scope.bounce')).n;"), "3");

  // Once the window has passed, counting starts again.
  page.run(
      "sessionStorage.setItem('ostel.scope.bounce',"
      " JSON.stringify({n: 3, t: Date.now() - 15001}));");
  // The record was dated back 15001 ms, just over fifteen seconds, and must count as expired: the
  // guard bounces again and writes a count of 1, not 4.
  EXPECT_EQ(arrive(page, "https://app.ostel.io/"), Navigations{kPanel});
  EXPECT_EQ(page.run("return JSON.parse(sessionStorage.getItem('ostel.scope.bounce')).n;"), "1");
}

TEST(LauncherGuard, LeavesOtherPagesAlone) {
  struct Case {
    std::string panel, address;
  };
  // These go through real loads, which __oslScopeTarget alone does not cover: a keep parameter, a
  // page below the panel, a similar name reached without a launcher referrer, another host, the
  // browser panel, and no panel address.
  const Case cases[] = {
      {kPanel, "https://app.ostel.io/?auth=1&next=/x"},
      {kPanel, "https://app.ostel.io/app/pelquin/settings"},
      {kPanel, "https://app.ostel.io/app/pelquinx"},
      {kPanel, "https://other.ostel.io/"},
      {"https://app.ostel.io/app/browser", "https://app.ostel.io/"},
      {"", "https://app.ostel.io/"},
  };
  for (const Case& c : cases) {
    // A new view for each row, so no stored count can be the reason why a page stays put.
    PageView page;
    page.set_prefix(guard_prefix(c.panel));
    EXPECT_EQ(arrive(page, c.address), Navigations{}) << c.address;
  }
}

TEST(LauncherGuard, CountsInTheAddressWhenSessionStorageThrows) {
  struct Case {
    std::string address;
    Navigations expected;
  };
  // Without storage the count travels in the oslb parameter. An arrival without it returns to the
  // panel with oslb=1, an arrival with 1 returns with 2, and from 2 on the page stays, so this
  // path allows two bounces where storage allows three. xoslb=5 is another name and oslb=x holds
  // no number, so that row starts again at 1.
  const Case cases[] = {
      {"https://app.ostel.io/", {kPanel + "&oslb=1"}},
      {"https://app.ostel.io/?oslb=1", {kPanel + "&oslb=2"}},
      {"https://app.ostel.io/?a=1&oslb=0", {kPanel + "&oslb=1"}},
      {"https://app.ostel.io/?oslb=2", {}},
      {"https://app.ostel.io/?a=1&oslb=7", {}},
      {"https://app.ostel.io/?xoslb=5&oslb=x", {kPanel + "&oslb=1"}},
      {"https://app.ostel.io/#&oslb=2", {}},  // the fragment is searched too
  };
  for (const Case& c : cases) {
    PageView page;
    page.set_prefix(guard_prefix(kPanel, true));
    EXPECT_EQ(arrive(page, c.address), c.expected) << c.address;
  }

  // A stored record that is not JSON leads to the same fallback.
  PageView page;
  page.set_prefix(guard_prefix(kPanel));
  // Session storage belongs to an origin, so the broken record is planted from a page of the same
  // host. The panel's own page is used because the guard does not act there.
  page.load("https://app.ostel.io/app/pelquin");
  page.run("sessionStorage.setItem('ostel.scope.bounce', '{not json');");
  EXPECT_EQ(arrive(page, "https://app.ostel.io/"), Navigations{kPanel + "&oslb=1"});
}

}  // namespace
}  // namespace ostel::test

// InitGoogleTest runs first, since it reads the command line and sets the list_tests flag tested
// below. gtk_init_check reports a missing display through its result, where gtk_init would end the
// process, so the program can print its own hint and return 1.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (at build time) needs no display.
  if (!GTEST_FLAG_GET(list_tests) && !gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "page_script_test: no display (run it under tools/sandbox)\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
