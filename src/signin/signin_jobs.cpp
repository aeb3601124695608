#include "src/signin/signin_jobs.h"

#include <optional>
#include <string_view>
#include <utility>

#include "base/utf8.h"
#include "base/white_space.h"
#include "shared-signin/src/context.h"
#include "shared-signin/src/credential_store.h"
#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/record.h"
#include "shared-signin/src/signout.h"

namespace ostel::shell {
namespace {

using signin::SigninFailure;
using Outcome = base::Result<bool, SigninFailure>;

signin::SigninContext job_context(const std::filesystem::path& dir,
                                  const signin::SigninClientSettings& client) {
  return signin::SigninContext{signin::signin_credential_slot(), dir, signin::kSigninLockWait,
                               signin::make_signin_http_client(client)};
}

// Only the test looks at the trimmed text; the requests carry the text as received.
bool blank(std::string_view text) {
  return base::is_valid_utf8(text) && base::trim_white_space(text).empty();
}

// Which of the two jobs that write a record runs, and what it calls itself.
struct WriteJob {
  std::string_view name;         // the log line's prefix
  const char* empty_input_code;  // "bad-token" or "bad-ticket"
  bool mints;                    // the mint job turns the access token into a ticket first
};

// Steps of the writing jobs while the working set, and from step 3 the lock, are held. The
// caller logs after this returns, so after the lock is released and the context dropped.
Outcome write_record(const WriteJob& job, const std::filesystem::path& dir,
                     const std::string& input, const signin::SigninClientSettings& settings) {
  signin::SigninContext context = job_context(dir, settings);
  if (blank(input)) {
    return base::failure(SigninFailure::with_code(job.empty_input_code));
  }
  auto lock = signin::acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) return base::failure(SigninFailure::busy());  // the OS text is dropped

  std::optional<std::string> minted;
  if (job.mints) {
    auto ticket = signin::mint_ticket(context.client, input);
    if (!ticket) return base::failure(signin::signin_failure_from(ticket.error()));
    minted = std::move(ticket.value());
  }
  auto session = signin::exchange_ticket(context.client, minted ? *minted : input);
  if (!session) return base::failure(signin::signin_failure_from(session.error()));

  // The session's access token is not kept.
  auto record = signin::shared_record_new(session.value().user_id, session.value().refresh_token);
  if (!record) return base::failure(SigninFailure::no_vault());
  if (!signin::store_shared_record(context.credential_slot,
                                   signin::shared_record_to_json(*record))) {
    return base::failure(SigninFailure::no_vault());  // the store's text is dropped
  }
  return true;
}

SigninJobResult run_write_job(const WriteJob& job, const std::filesystem::path& dir,
                              const std::string& input,
                              const signin::SigninClientSettings& settings) {
  Outcome outcome = write_record(job, dir, input, settings);
  std::string line(job.name);
  if (outcome) {
    signin::signin_log(line + ": shared record written");
    return true;
  }
  std::string code = signin::signin_failure_code(outcome.error());
  signin::signin_log(line + ": " + code);
  return base::failure(std::move(code));
}

}  // namespace

SigninJobResult signin_mint_job(const std::filesystem::path& dir, const std::string& access,
                                const signin::SigninClientSettings& client) {
  return run_write_job({"mint", signin::answer_code::kBadToken, true}, dir, access, client);
}

SigninJobResult signin_adopt_job(const std::filesystem::path& dir, const std::string& ticket,
                                 const signin::SigninClientSettings& client) {
  return run_write_job({"adopt", signin::answer_code::kBadTicket, false}, dir, ticket, client);
}

SigninJobResult signin_forget_job(const std::filesystem::path& dir,
                                  const signin::SigninClientSettings& client) {
  Outcome outcome = [&]() -> Outcome {
    signin::SigninContext context = job_context(dir, client);
    // Takes and releases the device lock itself.
    auto signed_out = signin::sign_out_everywhere(context);
    if (!signed_out) return base::failure(signed_out.error());
    return signed_out.value();
  }();
  if (!outcome) {
    std::string code = signin::signin_failure_code(outcome.error());
    signin::signin_log("forget: " + code);
    return base::failure(std::move(code));
  }
  signin::signin_log(outcome.value() ? "forget: record removed" : "forget: no record");
  return outcome.value();
}

}  // namespace ostel::shell
