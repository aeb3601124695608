/*
 * Holds the panel address and measures other addresses against it by parsed host name. The same
 * host comparison decides whether a caller is the main page and whether a start argument may
 * replace the panel address.
 */
#include "src/common/addresses.h"

#include "ostel/build_config.h"
#include "url/url.h"

namespace ostel::shell {
std::string_view panel_address() {
  // Static because the function returns a view into this string, which must outlive every caller's
  // use of it.
  static const std::string address =
      std::string("https://") + build::app_host + "/app/pelquin?standalone=1&sv=1.1.0.8";
  return address;
}

std::optional<std::string> host_text(std::string_view address) {
  auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  std::string host = parsed->hostname();
  if (host.empty()) return std::nullopt;
  return host;
}

bool is_own_main_page_at(std::string_view label, std::string_view caller_address,
                         std::string_view panel_address) {
  if (label != "main") return false;
  const auto panel = url::parse(panel_address);
  const auto current = url::parse(caller_address);
  if (!panel || !current) return false;
  // Only the caller's scheme is tested; the panel address lends just its host.
  if (current->scheme() != "https") return false;
  return current->has_host() == panel->has_host() && current->hostname() == panel->hostname();
}

bool is_own_main_page(std::string_view label, std::string_view caller_address) {
  return is_own_main_page_at(label, caller_address, panel_address());
}

std::string choose_start_address(const std::optional<std::string>& first_argument) {
  std::string panel(panel_address());
  if (!first_argument) return panel;
  auto argument = url::parse(*first_argument);
  auto reference = url::parse(panel);
  if (!argument || !reference) return panel;
  // protocol() carries the colon, unlike scheme() above. An http argument therefore falls back to
  // the panel even on the right host.
  if (argument->protocol() != "https:") return panel;
  auto host = argument->hostname();
  // https URLs always have a host; the emptiness test only guards odd parser output.
  if (host.empty() || host != reference->hostname()) return panel;
  if (first_argument->starts_with("http")) return *first_argument;
  return argument->href();
}

}  // namespace ostel::shell
