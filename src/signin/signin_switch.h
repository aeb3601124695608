// The shell's shared sign-in switch and the sign-out stamp this process has acted on.
#pragma once

#include <atomic>
#include <cstdint>

namespace ostel::shell {

// Off only when OSTEL_SHARED_SIGNIN is "0" after trimming white space; read afresh each time.
bool shared_signin_enabled();

// The `signed-out-at` stamp this process has already acted on; 0 at start.
std::atomic<std::int64_t>& last_seen_signed_out_at();

}  // namespace ostel::shell
