// The hand-off address that carries a ticket into the main window's first load.
#pragma once

#include <string>
#include <string_view>

namespace ostel::signin {

// The compiled-in https origin of every sign-in request.
std::string_view signin_origin();

// Every byte but ASCII letters, digits and "-._~" as "%XX" (upper-case hex).
std::string percent_encode(std::string_view text);

// The path, query and fragment of an address (or of a path), with one leading "/".
std::string url_path_part(std::string_view text);

// signin_origin + "/api/sso/session?ticket=" + encoded ticket + "&next=" + encoded next.
std::string session_handoff_url(std::string_view ticket, std::string_view next);

}  // namespace ostel::signin
