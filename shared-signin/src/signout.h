// Sign-out everywhere, and the two maintenance flags built on it.
#pragma once

#include "base/result.h"
#include "shared-signin/src/context.h"

namespace ostel::signin {

inline constexpr const char* kSigninStateFlag = "--ostel-signin-state";
inline constexpr const char* kSignoutFlag = "--ostel-signout";

// Ends the shared sign-in for every app of this user: true when a valid record was
// removed, false when there was none. Takes the device lock itself.
base::Result<bool, SigninFailure> sign_out_everywhere(SigninContext& context);

// "--ostel-signin-state": prints the state line and ends the process with status 0.
[[noreturn]] void signin_state_flag();

// "--ostel-signout": signs out everywhere, prints the outcome and ends the process with
// status 0, or 2 when the sign-out failed.
[[noreturn]] void signout_flag();

}  // namespace ostel::signin
