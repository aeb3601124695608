/*
 * Builds GTK and WebKit windows through Application and checks labels, window handles, focus
 * events, icons and drop handling. The tests create their windows in the setup callback given to
 * build() and then run the main loop. Tests that need nothing from the page call exit(0) in that
 * callback and inspect what it collected once run_loop() returns. The others start a worker thread
 * there, drive the windows from it and pump the loop with run_until() until a condition holds.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <thread>

#include "framework/application_impl.h"
#include "framework/main_thread.h"
#include "tests/framework/framework_harness.h"

namespace ostel::fw::testing {
namespace {

using WindowTest = FrameworkTest;

const std::string kIdlePage = page("report('loaded');");

TEST_F(WindowTest, ASecondWindowWithAUsedLabelFails) {
  std::optional<std::string> second_error;
  bool first_ok = false;
  build(make_context({{"/index.html", kIdlePage}}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          // Only ok() is kept and the returned handle is dropped at once, yet the label must still
          // count as taken on the next line.
          first_ok = a->build_window(local_window("main", "index.html")).ok();
          auto again = a->build_window(local_window("main", "index.html"));
          if (!again) second_error = again.error();
          a->exit(0);
          return {};
        });
  EXPECT_EQ(app->run_loop(), 0);
  EXPECT_TRUE(first_ok);
  EXPECT_EQ(second_error, "a webview window with the label `main` already exists");
}

TEST_F(WindowTest, HandleOperationsFromAnotherThreadTakeEffectInOrder) {
  // Filled from two threads: title_of appends on the main thread, the worker appends the address
  // after url() has answered. The expected vector therefore also checks that the three titles come
  // before the address.
  std::vector<std::string> seen;
  std::thread worker;
  std::atomic<bool> worker_done{false};
  std::optional<std::string> url_after_close;
  build(make_context({{"/index.html", kIdlePage}}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          // Stays open when main is closed, so the application still has a window while the worker
          // queries the closed one.
          if (!a->build_window(local_window("win-keep", "index.html"))) return Error{"keep"};
          auto built = a->build_window(local_window("main", "index.html"));
          if (!built) return Error{built.error()};
          worker = std::thread([&, window = built.value()] {
            // The prefix records the thread the callback ran on, so one string comparison checks
            // both the title and the thread.
            auto title_of = [&](WebKitWebView* view) {
              GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
              seen.push_back(std::string(is_main_thread() ? "main:" : "off:") +
                             gtk_window_get_title(GTK_WINDOW(top)));
            };
            // Reading the title back after each change exposes reordering: if both later titles
            // were set before the second read, seen would hold main:three where main:two is
            // expected.
            for (const char* title : {"one", "two", "three"}) {
              if (!window.set_title(title)) ADD_FAILURE() << "set_title";
              if (!window.with_webview(title_of)) ADD_FAILURE() << "with_webview";
            }
            auto url = window.url();
            seen.push_back(url ? url.value() : "error: " + url.error());
            if (!window.close()) ADD_FAILURE() << "close";
            // The handle outlives its window here. A call on it must come back with an error
            // naming the label, not wait for an answer.
            auto gone = window.url();
            url_after_close = gone ? "no error" : gone.error();
            // Stored last, so everything the worker wrote is complete once the loop sees the flag.
            worker_done = true;
          });
          return {};
        });
  bool done = run_until([&] { return worker_done.load(); });
  // Joined before the assertion: a failing ASSERT_TRUE returns from the test, and destroying a
  // thread that is still joinable ends the process.
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(seen, (std::vector<std::string>{"main:one", "main:two", "main:three",
                                            "ostel-app://localhost/index.html"}));
  EXPECT_EQ(url_after_close, "webview window `main` is gone");
}

TEST_F(WindowTest, FocusHookFiresOnFocusGainAndLoss) {
  std::vector<WindowEvent> events;
  std::thread worker;
  build(make_context({{"/index.html", kIdlePage}}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          auto main = a->build_window(local_window("main", "index.html"));
          auto other = a->build_window(local_window("win-other", "index.html"));
          if (!main || !other) return Error{"windows"};
          auto hooked = main.value().on_window_event([&](WindowEvent e) {
            // The events vector has no lock, so the hook is held to the main thread here.
            EXPECT_TRUE(is_main_thread());
            events.push_back(e);
          });
          if (!hooked) return Error{hooked.error()};
          // Xvfb has no window manager: focus moves only when asked, through present().
          worker = std::thread([main = main.value(), other = other.value()] {
            // The order other, main, other gives main a gain followed by a loss, whichever window
            // had the focus at first. The pauses keep the focus changes apart.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            (void)other.focus();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            (void)main.focus();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            (void)other.focus();
          });
          return {};
        });
  auto has = [&](WindowEvent wanted, std::size_t from) {
    for (std::size_t i = from; i < events.size(); ++i)
      if (events[i] == wanted) return true;
    return false;
  };
  // Only a loss after the first gain counts. With {FocusLost, FocusGained} the search starts at
  // index 1 and finds no loss; a further FocusLost at index 2 ends the wait.
  bool done = run_until([&] {
    auto gained = std::find(events.begin(), events.end(), WindowEvent::FocusGained);
    return gained != events.end() &&
           has(WindowEvent::FocusLost, static_cast<std::size_t>(gained - events.begin()));
  });
  worker.join();
  EXPECT_TRUE(done) << "focus events seen: " << events.size();
}

TEST_F(WindowTest, WindowsWithoutAnIconGetTheContextIcon) {
  // 2 x 2, straight alpha: red, green, blue, transparent.
  static const std::uint8_t context_pixels[] = {255, 0, 0,   255, 0, 255, 0, 255,
                                                0,   0, 255, 255, 0, 0,   0, 0};
  // Three pixels in one row, 3 x 1 x 4 = 12 bytes. Size and colour both differ from the context
  // icon, so a mix-up shows in either.
  static const std::uint8_t own_pixels[] = {9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255};
  struct Seen {
    int width = 0, height = 0;
    std::vector<std::uint8_t> first_pixel;
  };
  std::map<std::string, Seen> seen;
  auto context = make_context({{"/index.html", kIdlePage}});
  context.window_icon = WindowIcon{context_pixels, 2, 2};
  build(std::move(context), [&](const std::shared_ptr<Application>& a) -> Result<void> {
    auto own = local_window("win-own", "index.html");
    own.icon = WindowIcon{own_pixels, 3, 1};
    if (!a->build_window(local_window("main", "index.html")) || !a->build_window(own))
      return Error{"windows"};
    for (const auto& label : a->window_labels()) {
      GdkPixbuf* icon = gtk_window_get_icon(a->native_window(label));
      // A window without an icon is left out of the map, which the size check after the loop then
      // reports.
      if (!icon) continue;
      // The pixels belong to the pixbuf, so the first four bytes are copied out. For the context
      // icon they must be 255, 0, 0, 255, which also shows that red and blue were not swapped.
      const guint8* px = gdk_pixbuf_read_pixels(icon);
      seen[label] = Seen{gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon),
                         std::vector<std::uint8_t>(px, px + 4)};
    }
    a->exit(0);
    return {};
  });
  EXPECT_EQ(app->run_loop(), 0);
  // Has to come before the lookups below, since operator[] would add an empty entry for a missing
  // label.
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen["main"].width, 2);
  EXPECT_EQ(seen["main"].height, 2);
  EXPECT_EQ(seen["main"].first_pixel, (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(seen["win-own"].width, 3);
  EXPECT_EQ(seen["win-own"].first_pixel, (std::vector<std::uint8_t>{9, 9, 9, 255}));
}

TEST_F(WindowTest, DragAndDropSwitchDecidesWhetherTheFrameworkHandlesDrops) {
  std::map<std::string, bool> handled;
  build(make_context({{"/index.html", kIdlePage}}),
        [&](const std::shared_ptr<Application>& a) -> Result<void> {
          auto off = local_window("main", "index.html");
          off.drag_drop_handler = false;
          auto on = local_window("win-on", "index.html");
          if (!a->build_window(off) || !a->build_window(on)) return Error{"windows"};
          // WebKit has drop handling of its own; what the switch decides is whether the
          // framework's handler is connected to the view.
          for (const auto& label : a->window_labels()) {
            WindowRecord* record = a->impl().find(label);
            // GObject handler ids are never 0, so 0 can stand for both an unknown label and a view
            // without the handler. A nonzero id is still checked against the view itself.
            gulong id = record ? record->drag_drop_handler : 0;
            handled[label] =
                id != 0 && g_signal_handler_is_connected(a->native_webview(label), id) != 0;
          }
          a->exit(0);
          return {};
        });
  EXPECT_EQ(app->run_loop(), 0);
  EXPECT_EQ(handled, (std::map<std::string, bool>{{"main", false}, {"win-on", true}}));
}

}  // namespace
}  // namespace ostel::fw::testing
