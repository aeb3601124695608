#include "src/main/setup.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "page-script/page_script.h"
#include "shared-signin/src/context.h"
#include "src/common/addresses.h"
#include "src/main/boot_language.h"
#include "src/main/media_policy.h"
#include "src/main/script_quote.h"
#include "src/main/update_slot.h"
#include "src/signin/signin_switch.h"
#include "src/signin/signout_watch.h"
#include "src/signin/start_handoff.h"
#include "url/url.h"

namespace ostel::shell {
namespace {

bool begins_with_http(std::string_view text) { return text.starts_with("http"); }

}  // namespace

std::string main_page_script(std::string_view start_address, std::string_view boot_language) {
  std::string script = "window.__OSL_PANEL_URL=";
  script += quote_script_string(start_address);
  script += ";\nwindow.__OSL_BOOT_LANG=";
  script += quote_script_string(boot_language);
  script += ";\n";
  script += page_script::bridge_script();
  return script;
}

base::Result<void> setup_app(const std::shared_ptr<fw::Application>& app, std::string display_name,
                             std::string_view start_address) {
  // A slot registered earlier stays; the registry keeps the first value of a type.
  app->manage(UpdateSlot{});

  // Blocks the main thread for at most the lock wait and two sign-in requests; no window
  // exists yet.
  std::optional<std::string> handoff;
  if (shared_signin_enabled()) {
    handoff = signin_start_handoff(start_address);
  } else {
    signin::signin_log("start: off");
  }
  std::string page_address = handoff ? std::move(*handoff) : std::string(start_address);

  fw::WindowOptions options;
  options.label = "main";
  if (begins_with_http(page_address)) {
    auto parsed = url::parse(page_address);
    if (!parsed) {
      std::fprintf(stderr, "invalid start address: the address does not parse as a URL\n");
      std::abort();
    }
    options.url = parsed->href();
    options.external_url = true;
  } else {
    options.url = "index.html";
    options.external_url = false;
  }
  options.title = std::move(display_name);
  options.width = 1280;
  options.height = 800;
  options.min_size = std::pair{480.0, 360.0};
  options.maximized = true;
  options.visible = true;
  options.drag_drop_handler = false;
  options.page_scripts.push_back(
      {main_page_script(start_address, boot_language()), /*main_frame_only=*/true});

  auto window = app->build_window(std::move(options));
  if (!window) return base::Error{window.error()};

  // Failures to deliver these two closures leave the defaults in place; setup goes on.
  (void)window.value().with_webview([](WebKitWebView* view) { enable_media_capture(view); });
  if (begins_with_http(start_address)) {
    auto host = host_text(start_address);
    (void)window.value().with_webview(
        [host](WebKitWebView* view) { install_permission_handler(view, host); });
  }

  // The switch is read afresh: off here means no sign-out watch for the whole run.
  if (shared_signin_enabled()) {
    SignoutWatchState hook_state{window.value(), std::string(start_address)};
    (void)window.value().on_window_event(
        [hook_state = std::move(hook_state)](fw::WindowEvent event) {
          on_main_window_event(hook_state, event);
        });
    try {
      std::thread(watch_shared_signout,
                  SignoutWatchState{window.value(), std::string(start_address)})
          .detach();
    } catch (const std::system_error& error) {
      std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
      std::abort();
    }
  }
  return {};
}

}  // namespace ostel::shell
