/*
 * Checks the window commands' helper functions against tables of inputs and expected results, then
 * the start of a detached program. Label cleaning, size clamping, op parsing and the address check
 * are plain calls with text or numbers. The op runner gets a fake window that logs its operations
 * and can be told to fail some, so order and error handling show without a real window. The script
 * and options tests build on each other: the options must carry exactly the script that the script
 * builder returns. The detached start runs a real child process and waits for it to be gone.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "page-script/page_script.h"
#include "src/main/window_commands.h"

namespace {

using namespace ostel::shell;
namespace fw = ostel::fw;

// Characters outside the permitted set are dropped first, then the rest is cut at 48, and the
// default label stands in when nothing is left. "Main.Window/../x" loses its dots and slashes and
// becomes "MainWindowx", while "!!!" ends up empty and becomes "ostel-game".
TEST(WindowLabel, KeepsLetterDigitUnderscoreAndDashUpToFortyEight) {
  const std::string sixty(60, 'x');
  const struct {
    std::optional<std::string> label;
    std::string cleaned;
  } cases[] = {
      {std::nullopt, "ostel-game"},
      {"game 1", "game1"},
      {"!!!", "ostel-game"},
      {"", "ostel-game"},
      {sixty, std::string(48, 'x')},
      {std::string(48, 'a') + "bc", std::string(48, 'a')},
      // Non-ASCII letters only: Persian, then accented Latin letters.
      {"بازی", "ostel-game"},
      {"\xc3\xa9\xc3\xa0", "ostel-game"},
      {"ostel-battle_7", "ostel-battle_7"},
      {"Main.Window/../x", "MainWindowx"},
      // Dropped characters do not count towards the 48.
      {std::string(10, ' ') + std::string(50, 'b'), std::string(48, 'b')},
      {std::string("a\0b", 3), "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_window_label(c.label), c.cleaned) << c.label.value_or("<none>");
  }
}

// A missing side takes the default, 1280 or 800, and a given side is held to its range,
// independently of the other one. With kNewWindowSize, 479.5 by 5000 becomes 480 by 4320, and a
// missing width with height 400 gives 1280 by 400. Fractions inside the range are kept.
TEST(WindowSize, ClampsEachCommandToItsBounds) {
  const struct {
    const SizeBounds& bounds;
    std::optional<double> width, height;
    double w, h;
  } cases[] = {
      {kWindowCtlSize, std::nullopt, std::nullopt, 1280, 800},
      {kWindowCtlSize, 100, 10000, 320, 4320},
      {kWindowCtlSize, 1000.5, 600.25, 1000.5, 600.25},
      {kWindowCtlSize, 9000, 1, 7680, 240},
      {kWindowCtlSize, -5, 0, 320, 240},
      {kWindowCtlSize, 320, 4320, 320, 4320},
      {kNewWindowSize, std::nullopt, std::nullopt, 1280, 800},
      {kNewWindowSize, 100, 100, 480, 360},
      {kNewWindowSize, 479.5, 5000, 480, 4320},
      {kNewWindowSize, 7680.5, 360.5, 7680, 360.5},
      {kNewWindowSize, std::nullopt, 400, 1280, 400},
  };
  for (const auto& c : cases) {
    const WindowSize size = clamp_window_size(c.width, c.height, c.bounds);
    // Exact comparison of doubles works because a side comes out as given, as a bound or as the
    // default, with no rounding. No row passes -1, so in a failure message it means an absent
    // width.
    EXPECT_EQ(size.width, c.w) << c.width.value_or(-1);
    EXPECT_EQ(size.height, c.h) << c.height.value_or(-1);
  }
}

// The match is case-sensitive and on the whole name, with no trimming. The rejected names are near
// misses: "sizes" and "frame" would get through a prefix match, " close" through a trimming one.
TEST(WindowCtlOp, OnlyTheSevenNamesExactly) {
  for (std::string_view name :
       {"size", "close", "front", "framed", "frameless", "maximize", "fullscreen"}) {
    EXPECT_TRUE(parse_window_ctl_op(name).has_value()) << name;
  }
  for (std::string_view name :
       {"Size", "close ", " close", "", "sizes", "frame", "FULLSCREEN", "minimize"}) {
    EXPECT_FALSE(parse_window_ctl_op(name).has_value()) << '"' << name << '"';
  }
}

// Records the operations asked of it; the ones named in `failing` fail.
struct FakeWindow {
  // The operations are const, so the log must be mutable for them to append to it.
  mutable std::vector<std::string> calls;
  // Holds bare operation names without arguments, such as "set_inner_size".
  std::vector<std::string> failing;

  // Logs the call and answers for it. The name is the text before the first space, so
  // "set_inner_size 640.000000x480.000000" is looked up as "set_inner_size". Without a space, find
  // gives npos and substr takes the whole text.
  fw::Result<void> record(std::string call) const {
    // Must be worked out before the push below, which moves the text out of call.
    const bool fails =
        std::find(failing.begin(), failing.end(), call.substr(0, call.find(' '))) != failing.end();
    // Logged even when the call fails, so an expected list includes the operation that ended the
    // op.
    calls.push_back(std::move(call));
    if (fails) return fw::Error{"window is gone"};
    return {};
  }
  fw::Result<void> show() const { return record("show"); }
  fw::Result<void> focus() const { return record("focus"); }
  fw::Result<void> close() const { return record("close"); }
  fw::Result<void> set_inner_size(double w, double h) const {
    // std::to_string prints six decimals, so 1000.5 is logged as "1000.500000"; the expected lists
    // are written that way.
    return record("set_inner_size " + std::to_string(w) + "x" + std::to_string(h));
  }
  fw::Result<void> center() const { return record("center"); }
  fw::Result<void> maximize() const { return record("maximize"); }
  fw::Result<void> unmaximize() const { return record("unmaximize"); }
  fw::Result<void> set_fullscreen(bool on) const {
    // On and off get different names, so a test can make leaving full screen fail without touching
    // entering it.
    return record(on ? "fullscreen" : "unfullscreen");
  }
  fw::Result<void> set_decorations(bool on) const {
    return record(on ? "decorations_on" : "decorations_off");
  }
};

// For the size op the window leaves full screen and the maximized state before the new size is
// set, and is centred after it, when its final size is known. The other ops are handed the same
// size, but no resize appears in their lists.
TEST(WindowCtlRun, EachOpRunsItsOperationsInOrder) {
  const struct {
    WindowCtlOp op;
    std::vector<std::string> calls;
  } cases[] = {
      {WindowCtlOp::size,
       {"unfullscreen", "unmaximize", "set_inner_size 1000.500000x800.000000", "center"}},
      {WindowCtlOp::close, {"close"}},
      {WindowCtlOp::front, {"show", "focus"}},
      {WindowCtlOp::framed, {"decorations_on"}},
      {WindowCtlOp::frameless, {"decorations_off"}},
      {WindowCtlOp::maximize, {"maximize"}},
      {WindowCtlOp::fullscreen, {"fullscreen"}},
  };
  for (const auto& c : cases) {
    FakeWindow window;
    EXPECT_TRUE(run_window_ctl(c.op, WindowSize{1000.5, 800}, window).ok());
    EXPECT_EQ(window.calls, c.calls);
  }
}

// An op returns the error of a step that matters and stops there; other failures are passed over.
// For front, a failed show still goes on to focus, and focus decides the result.
TEST(WindowCtlRun, IgnoredFailuresGoOnAndAnsweredOnesEndTheOp) {
  const struct {
    WindowCtlOp op;
    std::vector<std::string> failing;
    bool ok;
    std::vector<std::string> calls;
  } cases[] = {
      // Leaving full screen and maximized, and centring, may fail without consequence.
      {WindowCtlOp::size,
       {"unfullscreen", "unmaximize", "center"},
       true,
       {"unfullscreen", "unmaximize", "set_inner_size 640.000000x480.000000", "center"}},
      // A failed resize ends the op before the centring.
      {WindowCtlOp::size,
       {"set_inner_size"},
       false,
       {"unfullscreen", "unmaximize", "set_inner_size 640.000000x480.000000"}},
      {WindowCtlOp::front, {"show"}, true, {"show", "focus"}},
      {WindowCtlOp::front, {"focus"}, false, {"show", "focus"}},
      {WindowCtlOp::close, {"close"}, false, {"close"}},
      {WindowCtlOp::framed, {"decorations_on"}, false, {"decorations_on"}},
      {WindowCtlOp::frameless, {"decorations_off"}, false, {"decorations_off"}},
      {WindowCtlOp::maximize, {"maximize"}, false, {"maximize"}},
      {WindowCtlOp::fullscreen, {"fullscreen"}, false, {"fullscreen"}},
  };
  for (const auto& c : cases) {
    // Aggregate initialization in member order: an empty log, then the names that fail.
    FakeWindow window{{}, c.failing};
    auto done = run_window_ctl(c.op, WindowSize{640, 480}, window);
    // Names the last expected call in the message; back() needs a non-empty list, which these rows
    // have.
    EXPECT_EQ(done.ok(), c.ok) << c.calls.back();
    if (!done.ok()) {
      EXPECT_EQ(done.error(), "window is gone");
    }
    EXPECT_EQ(window.calls, c.calls);
  }
}

TEST(AddressCheck, OnlyHttpsOnThePanelHost) {
  const char* panel = "https://app.ostel.io/app/pelquin?standalone=1&sv=1.1.0.8";
  const char* foreign = "ostel_open_window: foreign host refused";
  const char* bad = "ostel_open_window: bad address";
  const struct {
    const char* address;
    const char* error;  // nullptr: passes
    const char* href;
  } cases[] = {
      {"https://app.ostel.io/app/game?x=1#f", nullptr, "https://app.ostel.io/app/game?x=1#f"},
      {"HTTPS://APP.OSTEL.IO/App/X", nullptr, "https://app.ostel.io/App/X"},
      {"https://app.ostel.io:8443/", nullptr, "https://app.ostel.io:8443/"},
      {"https://user:pw@app.ostel.io/", nullptr, "https://user:pw@app.ostel.io/"},
      {"http://app.ostel.io/app/x", foreign, nullptr},
      {"https://evil.test/app/x", foreign, nullptr},
      {"https://x.app.ostel.io/", foreign, nullptr},
      {"https://app.ostel.io.evil.test/", foreign, nullptr},
      {"wss://app.ostel.io/", foreign, nullptr},
      {"file:///etc/passwd", foreign, nullptr},
      {"not a url", bad, nullptr},
      {"/app/x", bad, nullptr},
      {"", bad, nullptr},
  };
  for (const auto& c : cases) {
    auto checked = check_app_host_address(c.address, panel, kOpenWindowAddressTexts);
    if (c.error == nullptr) {
      // The streamed error() is evaluated only if the assertion fails, so it isn't called on a
      // good result.
      ASSERT_TRUE(checked.ok()) << c.address << ": " << checked.error();
      EXPECT_EQ(checked.value().href(), c.href);
    } else {
      ASSERT_FALSE(checked.ok()) << c.address;
      EXPECT_EQ(checked.error(), c.error) << c.address;
    }
  }
}

// The wording depends on the texts passed in: for the app window the foreign-host and bad-address
// texts have no command prefix, but the missing-panel text does.
TEST(AddressCheck, EachCommandHasItsOwnTexts) {
  const char* panel = "https://localhost/app/pelquin";
  EXPECT_EQ(check_app_host_address("http://localhost/", panel, kOpenAppWindowAddressTexts).error(),
            "foreign host refused");
  EXPECT_EQ(check_app_host_address("::", panel, kOpenAppWindowAddressTexts).error(), "bad address");
  // An empty panel address is an error of its own, even though the address being opened is well
  // formed.
  EXPECT_EQ(check_app_host_address("https://localhost/", "", kOpenAppWindowAddressTexts).error(),
            "ostel_open_app_window: no panel address");
  EXPECT_EQ(check_app_host_address("https://localhost/", "", kOpenWindowAddressTexts).error(),
            "ostel_open_window: no panel address");
  EXPECT_TRUE(
      check_app_host_address("https://LocalHost:4443/x", panel, kOpenAppWindowAddressTexts).ok());
}

TEST(ExtraWindowScript, SetsThePanelAddressThenThePageScript) {
  const std::string bridge(ostel::page_script::bridge_script());
  // With an empty bridge script the comparisons below would hold for the assignment alone and
  // prove nothing about the page script.
  ASSERT_FALSE(bridge.empty());
  EXPECT_EQ(extra_window_script("https://app.ostel.io/app/pelquin?standalone=1&sv=1.1.0.8"),
            "window.__OSL_PANEL_URL=\"https://app.ostel.io/app/pelquin?standalone=1&sv=1.1.0.8\";"
            "\n" +
                bridge);
  // The address is written as a string literal, so it cannot end the statement early.
  EXPECT_EQ(extra_window_script("https://h/\"a\\b\n"),
            "window.__OSL_PANEL_URL=\"https://h/\\\"a\\\\b\\n\";\n" + bridge);
  EXPECT_EQ(extra_window_script("x").find("__OSL_BOOT_LANG"), std::string::npos);
}

// The parsed address goes in as its normalized href, so the upper-case scheme and host come out in
// lower case.
TEST(ExtraWindowOptions, BuildsTheWindowOfTheCommand) {
  const auto address = url::parse("HTTPS://APP.OSTEL.IO/app/game");
  ASSERT_TRUE(address);
  const char* panel = "https://app.ostel.io/app/pelquin";
  auto options =
      extra_window_options(*address, WindowSize{480, 360.5}, "game1", std::nullopt, panel);
  EXPECT_EQ(options.label, "game1");
  EXPECT_EQ(options.url, "https://app.ostel.io/app/game");
  EXPECT_TRUE(options.external_url);
  // The built-in title, used when the command gives none.
  EXPECT_EQ(options.title, "\u0627\u0648\u0633\u062a\u0644");
  EXPECT_EQ(options.width, 480);
  EXPECT_EQ(options.height, 360.5);
  EXPECT_TRUE(options.focus);
  EXPECT_TRUE(options.visible);
  EXPECT_FALSE(options.maximized);
  EXPECT_TRUE(options.resizable);
  EXPECT_TRUE(options.decorations);
  EXPECT_TRUE(options.drag_drop_handler);
  EXPECT_FALSE(options.min_size.has_value());
  EXPECT_FALSE(options.icon.has_value());
  // Must stop the test here on a mismatch, because the next lines index the first script.
  ASSERT_EQ(options.page_scripts.size(), 1u);
  EXPECT_EQ(options.page_scripts[0].source, extra_window_script(panel));
  EXPECT_TRUE(options.page_scripts[0].main_frame_only);

  // An empty title counts as given and is kept; only an absent one gets the built-in title.
  EXPECT_EQ(extra_window_options(*address, WindowSize{480, 360}, "x", "", panel).title, "");
  EXPECT_EQ(extra_window_options(*address, WindowSize{480, 360}, "x", "Game", panel).title, "Game");
}

// True once the process is gone and reaped: a zombie still answers kill(pid, 0).
bool reaped(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

TEST(StartDetached, StartsTheProgramWithItsArgumentAndReapsIt) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("ostel-window-test." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto marker = dir / "started";
  // touch creates the file named by its argument, so the marker's existence shows both that the
  // program ran and that the argument reached it.
  auto pid = start_detached("/usr/bin/touch", marker.string());
  ASSERT_TRUE(pid.ok()) << pid.error();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The child runs on its own, so both conditions are polled: the marker is there and the pid is
  // gone. The deadline keeps a child that is never reaped from hanging the test.
  while (!(reaped(pid.value()) && std::filesystem::exists(marker)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The loop may have ended on the deadline, so both conditions are checked again, separately, to
  // tell which one failed.
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_TRUE(reaped(pid.value())) << "the child was not reaped";
  std::filesystem::remove_all(dir);
}

// A program that can't be executed must come back as an error from the start itself, not as the
// pid of a child that has already failed.
TEST(StartDetached, AMissingProgramIsTheSystemsErrorText) {
  auto pid = start_detached("/nonexistent/ostel-pelquin", "https://localhost/");
  ASSERT_FALSE(pid.ok());
  EXPECT_EQ(pid.error(), "No such file or directory (os error 2)");
}

}  // namespace
