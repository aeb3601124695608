// The three blocking jobs behind the sign-in commands. Each builds its own working set,
// takes the device lock where it changes the shared record, and writes one log line when
// it ends, after the lock is released.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "shared-signin/src/net.h"

namespace ostel::shell {

// Success with a boolean, or the answer code of the failure.
using SigninJobResult = base::Result<bool, std::string>;

// `client` says where the job's own HTTP client sends its requests; the build's settings
// unless a test points it at its own server.
//
// Mints a ticket with the access token, exchanges it for a client session and stores the
// session's user id and refresh token as the shared record. True, or a failure code.
SigninJobResult signin_mint_job(
    const std::filesystem::path& dir, const std::string& access,
    const signin::SigninClientSettings& client = signin::build_signin_client_settings());

// The mint job for a ticket the page already holds: exchanges it and stores the record.
SigninJobResult signin_adopt_job(
    const std::filesystem::path& dir, const std::string& ticket,
    const signin::SigninClientSettings& client = signin::build_signin_client_settings());

// Signs out everywhere: true when a record was removed, false when there was none.
SigninJobResult signin_forget_job(
    const std::filesystem::path& dir,
    const signin::SigninClientSettings& client = signin::build_signin_client_settings());

}  // namespace ostel::shell
