// The shell's access policy: the permission manifests, the one capability resolved into
// grants, and the allowed-command table built from it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "framework/access.h"

namespace ostel::app_context {

// The name of the application's own manifest.
inline constexpr std::string_view kAppManifest = "__app-acl__";

// The shell's commands that carry permissions, in byte order (three of them have no handler).
inline constexpr auto kShellCommands = std::to_array<std::string_view>({
    "ostel_app_ready",
    "ostel_gate_open",
    "ostel_gate_show",
    "ostel_open_app_window",
    "ostel_open_window",
    "ostel_signin_forget",
    "ostel_signin_forget_here",
    "ostel_signin_mint",
    "ostel_signin_share",
    "ostel_signin_state",
    "ostel_update_begin",
    "ostel_update_chunk",
    "ostel_update_install",
    "ostel_window_ctl",
    "tts_available",
    "tts_speak",
    "tts_stop",
    "zuvi_devtools",
    "zuvi_private_window",
    "zuvi_set_options",
});

// The labels of the windows that may invoke commands.
inline constexpr auto kGrantedWindows =
    std::to_array<std::string_view>({"main", "ostel-battle-*", "private-*"});

// "allow-" or "deny-" followed by the command with every "_" written as "-".
std::string permission_identifier(std::string_view prefix, std::string_view command);

// Builds the whole authority. The three origins are https origin patterns; a pattern that
// does not compile is a broken invariant and aborts the process with a message.
fw::AccessAuthority build_access_authority(std::string_view app_host_origin,
                                           std::string_view service_host_origin,
                                           std::string_view platform_subdomain_origin);

}  // namespace ostel::app_context
