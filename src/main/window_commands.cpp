#include "src/main/window_commands.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/os_error.h"
#include "base/spawn.h"
#include "page-script/page_script.h"
#include "src/common/addresses.h"
#include "src/main/child_reaper.h"
#include "src/main/script_quote.h"

namespace ostel::shell {
namespace {

constexpr std::array<std::pair<std::string_view, WindowCtlOp>, 7> kWindowCtlOps = {{
    {"size", WindowCtlOp::size},
    {"close", WindowCtlOp::close},
    {"front", WindowCtlOp::front},
    {"framed", WindowCtlOp::framed},
    {"frameless", WindowCtlOp::frameless},
    {"maximize", WindowCtlOp::maximize},
    {"fullscreen", WindowCtlOp::fullscreen},
}};

bool is_label_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

double clamp_to(double value, double low, double high) {
  return std::min(high, std::max(low, value));
}

// The running program's executable, or the operating system's error text.
base::Result<std::string> own_executable() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return base::Error{base::os_error_text(errno)};
    const auto used = static_cast<std::size_t>(length);
    // A full buffer may hold a cut path: try again with more room.
    if (used < buffer.size()) return std::string(buffer.data(), used);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::optional<WindowCtlOp> parse_window_ctl_op(std::string_view op) {
  for (const auto& [name, value] : kWindowCtlOps) {
    if (name == op) return value;
  }
  return std::nullopt;
}

WindowSize clamp_window_size(std::optional<double> width, std::optional<double> height,
                             const SizeBounds& bounds) {
  return WindowSize{
      clamp_to(width.value_or(bounds.default_width), bounds.min_width, bounds.max_width),
      clamp_to(height.value_or(bounds.default_height), bounds.min_height, bounds.max_height)};
}

std::string clean_window_label(const std::optional<std::string>& label) {
  if (!label) return std::string(kDefaultWindowLabel);
  std::string cleaned;
  for (char c : *label) {
    if (cleaned.size() == kMaxWindowLabelLength) break;
    if (is_label_character(c)) cleaned.push_back(c);
  }
  if (cleaned.empty()) return std::string(kDefaultWindowLabel);
  return cleaned;
}

base::Result<url::Url> check_app_host_address(std::string_view address, std::string_view panel,
                                              const AddressCheckTexts& texts) {
  const auto panel_url = url::parse(panel);
  if (!panel_url) return base::Error{std::string(texts.no_panel_address)};
  auto parsed = url::parse(address);
  if (!parsed) return base::Error{std::string(texts.bad_address)};
  if (parsed->scheme() != "https" || !parsed->has_host() ||
      parsed->hostname() != panel_url->hostname()) {
    return base::Error{std::string(texts.foreign_host)};
  }
  return std::move(*parsed);
}

std::string extra_window_script(std::string_view panel_href) {
  std::string script = "window.__OSL_PANEL_URL=";
  script += quote_script_string(panel_href);
  script += ";\n";
  script += page_script::bridge_script();
  return script;
}

fw::WindowOptions extra_window_options(const url::Url& address, WindowSize size, std::string label,
                                       std::optional<std::string> title,
                                       std::string_view panel_href) {
  fw::WindowOptions options;
  options.label = std::move(label);
  options.url = address.href();
  options.external_url = true;
  options.title = title ? std::move(*title) : std::string(kDefaultWindowTitle);
  options.width = size.width;
  options.height = size.height;
  options.focus = true;
  options.page_scripts.push_back(fw::PageScript{extra_window_script(panel_href), true});
  return options;
}

base::Result<pid_t> start_detached(const std::string& program, const std::string& argument) {
  pid_t pid = 0;
  if (int error = base::spawn_child({.program = program, .argv = {program, argument}}, pid);
      error != 0) {
    return base::Error{base::os_error_text(error)};
  }
  reap_in_background(pid);
  return pid;
}

base::Result<void> window_ctl(const fw::WebviewWindow& window, std::string_view op,
                              std::optional<double> width, std::optional<double> height) {
  const auto selected = parse_window_ctl_op(op);
  if (!selected) return base::Error{std::string(kUnknownWindowOp)};
  return run_window_ctl(*selected, clamp_window_size(width, height, kWindowCtlSize), window);
}

base::Result<void> open_window(fw::Application& app, std::string_view address,
                               std::optional<double> width, std::optional<double> height,
                               const std::optional<std::string>& label,
                               std::optional<std::string> title) {
  auto checked = check_app_host_address(address, panel_address(), kOpenWindowAddressTexts);
  if (!checked) return base::Error{checked.error()};
  std::string cleaned = clean_window_label(label);

  // An open window of that label keeps its page, size and title; it is only brought up.
  if (auto existing = app.get_webview_window(cleaned)) {
    (void)existing->show();
    (void)existing->focus();
    return {};
  }

  // The check above has parsed the panel address already; it always parses.
  const auto panel = url::parse(panel_address());
  const std::string panel_href = panel ? panel->href() : std::string(panel_address());
  auto built = app.build_window(
      extra_window_options(checked.value(), clamp_window_size(width, height, kNewWindowSize),
                           std::move(cleaned), std::move(title), panel_href));
  if (!built) return base::Error{built.error()};
  (void)built.value().focus();
  return {};
}

base::Result<void> open_app_window(std::string_view address) {
  auto checked = check_app_host_address(address, panel_address(), kOpenAppWindowAddressTexts);
  if (!checked) return base::Error{checked.error()};
  auto program = own_executable();
  if (!program) return base::Error{program.error()};
  auto started = start_detached(program.value(), checked.value().href());
  if (!started) return base::Error{started.error()};
  return {};
}

}  // namespace ostel::shell
