// The panel's built-in address and the address the main window starts from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostel::shell {

// "https://" + the app host + "/app/pelquin?standalone=1&sv=1.1.0.8".
std::string_view panel_address();

// The first argument after the program name, exactly as given, when it is an https URL
// on the host of `panel_address`; otherwise a copy of `panel_address`. An accepted
// argument that does not begin with "http" (capitals, surrounding blanks) enters in the
// parser's form, so the main window still opens it as an external address.
std::string choose_start_address(const std::optional<std::string>& first_argument);

// The URL parser's host text of an address; nothing when it does not parse or has no host.
std::optional<std::string> host_text(std::string_view address);

// True when the calling webview is labelled "main" and the calling document's address (the
// one the command channel admitted the request by) is https on the host of `panel_address`.
bool is_own_main_page(std::string_view label, std::string_view caller_address);

// The same rule against a given panel address: port, user info, path, query and fragment
// are not compared; the hosts are compared as the URL parser writes them.
bool is_own_main_page_at(std::string_view label, std::string_view caller_address,
                         std::string_view panel_address);

}  // namespace ostel::shell
