/*
 * Signs the user out under the device lock and turns the outcome into a printed line and an exit
 * status for two command-line flags. The sign-out reads the stored record, sends its refresh token
 * with the logout request, deletes the item and then advances the marker. Each flag function
 * builds its own context and ends the process.
 */
#include "shared-signin/src/signout.h"

#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/signed_out_marker.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ostel::signin {

namespace {

[[noreturn]] void print_and_exit(std::FILE* stream, const std::string& line, int status) {
  std::fputs(line.c_str(), stream);
  std::fflush(stream);
  std::exit(status);
}

}  // namespace

base::Result<bool, SigninFailure> sign_out_everywhere(SigninContext& context) {
  auto lock = acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) {
    return base::failure(SigninFailure::busy());
  }
  auto stored = read_shared_record(context.credential_slot);
  if (!stored) {
    return base::failure(SigninFailure::no_vault());
  }
  const bool had_record = stored.value().has_value();
  if (had_record) {
    // Goes before the delete because the token comes from the record. Its outcome is not looked
    // at, so the local removal follows either way.
    send_logout_request(context.client, stored.value()->refresh_token);
  }
  // Also removes an item whose text did not read as a valid record.
  if (!delete_shared_record(context.credential_slot)) {
    return base::failure(SigninFailure::no_vault());
  }
  // Reached only after the delete succeeded: a failed sign-out leaves the marker as it was.
  advance_signed_out_at(context.dir);
  return had_record;  // the lock is released on the way out
}

void signin_state_flag() {
  SigninContext context = signin_context();
  auto stored = read_shared_record(context.credential_slot);
  // A failed read prints as signed out too, with status 0.
  const bool signed_in = stored && stored.value().has_value();
  print_and_exit(
      stdout, std::string("shared sign-in: ") + (signed_in ? "signed in" : "signed out") + "\n", 0);
}

void signout_flag() {
  SigninContext context = signin_context();
  auto outcome = sign_out_everywhere(context);
  if (!outcome) {
    print_and_exit(
        stderr, "shared sign-in: sign-out failed (" + signin_failure_code(outcome.error()) + ")\n",
        2);
  }
  print_and_exit(stdout,
                 std::string("shared sign-in: signed out (") +
                     (outcome.value() ? "record removed" : "no record") + ")\n",
                 0);
}

}  // namespace ostel::signin
