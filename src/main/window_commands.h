// The window commands: ostel_window_ctl changes the calling window, ostel_open_window
// opens (or brings to the front) a further window of this process on a page of the app
// host, and ostel_open_app_window starts a second shell process on such a page. The rules
// they apply are pure functions here, tested without a display.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "framework/application.h"
#include "framework/webview_window.h"
#include "url/url.h"

namespace ostel::shell {

inline constexpr std::string_view kDefaultWindowLabel = "ostel-game";
inline constexpr std::size_t kMaxWindowLabelLength = 48;
// "Ostel", the platform's name in Persian script: U+0627 U+0648 U+0633 U+062A U+0644.
inline constexpr std::string_view kDefaultWindowTitle = "اوستل";

inline constexpr std::string_view kUnknownWindowOp = "ostel_window_ctl: unknown op";

// The ops of ostel_window_ctl. Recognised only when byte for byte equal to a name.
enum class WindowCtlOp { size, close, front, framed, frameless, maximize, fullscreen };
std::optional<WindowCtlOp> parse_window_ctl_op(std::string_view op);

struct WindowSize {
  double width;
  double height;
};

struct SizeBounds {
  double default_width, min_width, max_width;
  double default_height, min_height, max_height;
};
inline constexpr SizeBounds kWindowCtlSize{1280, 320, 7680, 800, 240, 4320};
inline constexpr SizeBounds kNewWindowSize{1280, 480, 7680, 800, 360, 4320};

// The default for an absent value, raised to the lower bound, then lowered to the upper
// one. Fractions are kept.
WindowSize clamp_window_size(std::optional<double> width, std::optional<double> height,
                             const SizeBounds& bounds);

// Keeps ASCII letters, digits, "_" and "-" in order, at most 48 of them; "ostel-game"
// when none is kept or no label is given.
std::string clean_window_label(const std::optional<std::string>& label);

// The failure texts of one command's address check.
struct AddressCheckTexts {
  std::string_view no_panel_address;
  std::string_view bad_address;
  std::string_view foreign_host;
};
inline constexpr AddressCheckTexts kOpenWindowAddressTexts{
    "ostel_open_window: no panel address", "ostel_open_window: bad address",
    "ostel_open_window: foreign host refused"};
inline constexpr AddressCheckTexts kOpenAppWindowAddressTexts{
    "ostel_open_app_window: no panel address", "bad address", "foreign host refused"};

// The parsed address when it is an absolute https URL whose host text equals that of the
// panel address; port, user info, path, query and fragment are not compared.
base::Result<url::Url> check_app_host_address(std::string_view address, std::string_view panel,
                                              const AddressCheckTexts& texts);

// "window.__OSL_PANEL_URL=" + the quoted panel address + ";\n" + the page script.
std::string extra_window_script(std::string_view panel_href);

// The options of a window that ostel_open_window opens.
fw::WindowOptions extra_window_options(const url::Url& address, WindowSize size, std::string label,
                                       std::optional<std::string> title,
                                       std::string_view panel_href);

// Runs an op's operations on a window, in order. A failure of an answered operation ends
// the op with its text; the ignored ones are dropped. Any type with the operations of
// fw::WebviewWindow will do, so the sequences are tested without a display.
template <class Window>
base::Result<void> run_window_ctl(WindowCtlOp op, WindowSize size, const Window& window) {
  switch (op) {
    case WindowCtlOp::size: {
      (void)window.set_fullscreen(false);
      (void)window.unmaximize();
      if (auto sized = window.set_inner_size(size.width, size.height); !sized) return sized;
      (void)window.center();
      return {};
    }
    case WindowCtlOp::close:
      return window.close();
    case WindowCtlOp::front:
      (void)window.show();
      return window.focus();
    case WindowCtlOp::framed:
      return window.set_decorations(true);
    case WindowCtlOp::frameless:
      return window.set_decorations(false);
    case WindowCtlOp::maximize:
      return window.maximize();
    case WindowCtlOp::fullscreen:
      return window.set_fullscreen(true);
  }
  return base::Error{std::string(kUnknownWindowOp)};
}

// Starts `program` with the one argument, the shell's streams and environment, without
// waiting; a detached thread reaps it. The pid, or the operating system's error text.
base::Result<pid_t> start_detached(const std::string& program, const std::string& argument);

// The command bodies.
base::Result<void> window_ctl(const fw::WebviewWindow& window, std::string_view op,
                              std::optional<double> width, std::optional<double> height);
base::Result<void> open_window(fw::Application& app, std::string_view address,
                               std::optional<double> width, std::optional<double> height,
                               const std::optional<std::string>& label,
                               std::optional<std::string> title);
base::Result<void> open_app_window(std::string_view address);

}  // namespace ostel::shell
