// The sign-out watch: notices a sign-out everywhere made by another app (the marker moved
// past what this process has acted on), wipes the main webview's website data and shows
// the start address again.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/webview_window.h"

namespace ostel::shell {

// What the check needs of the main webview. Each call answers whether the request was
// delivered (answers: whether the webview told its current URL).
class MainWebview {
 public:
  virtual ~MainWebview() = default;
  virtual bool clear_all_browsing_data() = 0;
  virtual bool load(const std::string& url) = 0;
  virtual bool answers() = 0;
};

// Moves last_seen up to marker by compare-exchange; true only for the one caller whose
// exchange succeeded, false when marker is not (or no longer) greater.
bool claim_signout(std::atomic<std::int64_t>& last_seen, std::int64_t marker);

// Reads the marker afresh and reacts when this caller claims a newer one. True while the
// watcher should keep watching: the reload was delivered, or without a reaction the
// webview still answers.
bool check_signed_out_elsewhere(MainWebview& webview, std::string_view start_address);
bool check_signed_out_elsewhere(const fw::WebviewWindow& window, std::string_view start_address);

// What the watcher and the focus hook each hold: the main window and the start address
// chosen at start-up (never the hand-off address).
struct SignoutWatchState {
  fw::WebviewWindow window;
  std::string start_address;
};

// The watcher thread's body: a check every 1.5 s until one answers false.
void watch_shared_signout(SignoutWatchState state);

// The main window's event hook: a check on every focus gain, its answer ignored.
void on_main_window_event(const SignoutWatchState& state, fw::WindowEvent event);

}  // namespace ostel::shell
