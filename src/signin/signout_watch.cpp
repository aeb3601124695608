#include "src/signin/signout_watch.h"

#include <chrono>
#include <thread>
#include <utility>

#include "shared-signin/src/context.h"
#include "shared-signin/src/signed_out_marker.h"
#include "shared-signin/src/signin_dir.h"
#include "src/signin/signin_switch.h"
#include "url/url.h"

namespace ostel::shell {
namespace {

constexpr auto watch_interval = std::chrono::seconds(1) + std::chrono::nanoseconds(500'000'000);

class WindowWebview final : public MainWebview {
 public:
  explicit WindowWebview(const fw::WebviewWindow& window) : window_(window) {}
  bool clear_all_browsing_data() override { return window_.clear_all_browsing_data().ok(); }
  bool load(const std::string& url) override { return window_.navigate(url).ok(); }
  bool answers() override { return window_.url().ok(); }

 private:
  const fw::WebviewWindow& window_;
};

}  // namespace

bool claim_signout(std::atomic<std::int64_t>& last_seen, std::int64_t marker) {
  std::int64_t current = last_seen.load();
  while (marker > current) {
    // On failure `current` is refreshed, and the loop asks again whether the marker is newer.
    if (last_seen.compare_exchange_weak(current, marker)) return true;
  }
  return false;
}

bool check_signed_out_elsewhere(MainWebview& webview, std::string_view start_address) {
  const std::int64_t marker = signin::read_signed_out_at(signin::signin_dir());
  if (claim_signout(last_seen_signed_out_at(), marker)) {
    signin::signin_log(
        "signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    (void)webview.clear_all_browsing_data();
    if (auto parsed = url::parse(start_address)) return webview.load(parsed->href());
  }
  // Only whether the webview still exists matters here, not its address.
  return webview.answers();
}

bool check_signed_out_elsewhere(const fw::WebviewWindow& window, std::string_view start_address) {
  WindowWebview webview(window);
  return check_signed_out_elsewhere(webview, start_address);
}

void watch_shared_signout(SignoutWatchState state) {
  do {
    std::this_thread::sleep_for(watch_interval);
  } while (check_signed_out_elsewhere(state.window, state.start_address));
}

void on_main_window_event(const SignoutWatchState& state, fw::WindowEvent event) {
  if (event != fw::WindowEvent::FocusGained) return;
  (void)check_signed_out_elsewhere(state.window, state.start_address);
}

}  // namespace ostel::shell
