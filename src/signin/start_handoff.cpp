#include "src/signin/start_handoff.h"

#include <utility>

#include "shared-signin/src/credential_store.h"
#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/handoff_url.h"
#include "shared-signin/src/net.h"
#include "shared-signin/src/record.h"
#include "shared-signin/src/signed_out_marker.h"
#include "src/signin/signin_switch.h"

namespace ostel::shell {
namespace {

using signin::NetFailure;

HandoffReason reason_for(NetFailure failure) {
  return failure == NetFailure::refused ? HandoffReason::refused : HandoffReason::offline;
}

// Runs under the device lock; the lock is released by the caller before it logs.
base::Result<std::string, HandoffReason> rotate_and_mint(signin::SigninContext& context,
                                                         std::string_view start_address) {
  auto stored = signin::read_shared_record(context.credential_slot);
  if (!stored) return base::failure(HandoffReason::no_vault);
  if (!stored.value()) return base::failure(HandoffReason::no_record);
  const signin::SharedRecord record = std::move(*stored.value());

  auto session = signin::refresh_session(context.client, record.refresh_token);
  if (!session) {
    // Only the server's refusal ends the shared session; a failed delete changes nothing.
    if (session.error() == NetFailure::refused)
      (void)signin::delete_shared_record(context.credential_slot);
    return base::failure(reason_for(session.error()));
  }

  auto rotated = signin::shared_record_new(record.user_id, session.value().refresh_token);
  if (!rotated) return base::failure(HandoffReason::no_vault);
  // The old refresh token is spent now, so the rotated one must be stored before anything
  // else can fail.
  if (!signin::store_shared_record(context.credential_slot,
                                   signin::shared_record_to_json(*rotated)))
    return base::failure(HandoffReason::no_vault);

  auto ticket = signin::mint_ticket(context.client, session.value().token);
  if (!ticket) {
    if (ticket.error() == NetFailure::refused)
      (void)signin::delete_shared_record(context.credential_slot);
    return base::failure(reason_for(ticket.error()));
  }
  return signin::session_handoff_url(ticket.value(), signin::url_path_part(start_address));
}

}  // namespace

std::string_view handoff_reason_text(HandoffReason reason) {
  switch (reason) {
    case HandoffReason::no_record:
      return "no-record";
    case HandoffReason::refused:
      return "refused";
    case HandoffReason::offline:
      return "offline";
    case HandoffReason::busy:
      return "busy";
    case HandoffReason::no_vault:
      break;
  }
  return "no-vault";
}

std::optional<std::string> signin_start_handoff(std::string_view start_address) {
  return signin_start_handoff(start_address, signin::signin_context());
}

std::optional<std::string> signin_start_handoff(std::string_view start_address,
                                                signin::SigninContext context) {
  // A sign-out made before this start is not one made elsewhere for this process; this
  // holds whatever the rest of the sequence does.
  last_seen_signed_out_at().exchange(signin::read_signed_out_at(context.dir));

  base::Result<std::string, HandoffReason> outcome = base::failure(HandoffReason::busy);
  {
    auto lock = signin::acquire_device_lock(context.dir, context.lock_wait);
    if (lock) {
      outcome = rotate_and_mint(context, start_address);
      signin::release_device_lock(lock.value());
    }
  }
  if (!outcome) {
    signin::signin_log(std::string("start: own sign-in (") +
                       std::string(handoff_reason_text(outcome.error())) + ")");
    return std::nullopt;
  }
  signin::signin_log("start: shared session \u2192 ticket hand-off");
  return std::move(outcome.value());
}

}  // namespace ostel::shell
