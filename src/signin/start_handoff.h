// The start-of-day hand-off: carries the shared session of the platform's other desktop
// apps into the main window's first load.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shared-signin/src/context.h"

namespace ostel::shell {

// Why the hand-off was not made, as its log line names it.
enum class HandoffReason { no_record, refused, offline, busy, no_vault };

std::string_view handoff_reason_text(HandoffReason reason);

// Rotates the stored record, mints a ticket and answers the sign-in server's session
// address that carries it with `next` = the path part of start_address; none when the
// hand-off cannot be made. Never fails: every ending writes one "start: " log line.
// Blocks for at most the lock wait and two sign-in requests.
std::optional<std::string> signin_start_handoff(std::string_view start_address);

// The same with a given working set (tests point its client and directory elsewhere).
std::optional<std::string> signin_start_handoff(std::string_view start_address,
                                                signin::SigninContext context);

}  // namespace ostel::shell
