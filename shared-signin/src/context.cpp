/*
 * Turns sign-in and network failures into the answer codes the page receives, and gathers what a
 * sign-in command works with. A network failure first becomes a SigninFailure, whose code is then
 * read out.
 */
#include "shared-signin/src/context.h"

#include "shared-signin/src/signin_dir.h"

namespace ostel::signin {

std::string signin_failure_code(const SigninFailure& failure) {
  switch (failure.kind) {
    case SigninFailure::Kind::busy:
      return answer_code::kBusy;
    case SigninFailure::Kind::refused:
      return answer_code::kRefused;
    case SigninFailure::Kind::no_vault:
      return answer_code::kNoVault;
    case SigninFailure::Kind::message:
      break;
  }
  // A message failure already carries its code as text, so "unavailable" passes through unchanged.
  return failure.message;
}

SigninFailure signin_failure_from(NetFailure failure) {
  switch (failure) {
    case NetFailure::refused:
      return SigninFailure::refused();
    case NetFailure::unavailable:
      return SigninFailure::with_code(answer_code::kUnavailable);
    case NetFailure::bad_reply:
      break;
  }
  // bad_reply leaves the switch and ends here.
  return SigninFailure::with_code(answer_code::kBadReply);
}

SigninContext signin_context() {
  return SigninContext{signin_credential_slot(), signin_dir(), kSigninLockWait,
                       signin_http_client()};
}

}  // namespace ostel::signin
