// The shared sign-in working set, its failure values and its log line.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "shared-signin/src/credential_store.h"
#include "shared-signin/src/net.h"
#include "shared-signin/src/signin_log.h"

namespace ostel::signin {

// Answer codes of the sign-in commands, as the page receives them.
namespace answer_code {
inline constexpr const char* kNo = "no";
inline constexpr const char* kWorker = "worker";
inline constexpr const char* kBusy = "busy";
inline constexpr const char* kRefused = "refused";
inline constexpr const char* kUnavailable = "unavailable";
inline constexpr const char* kBadReply = "bad-reply";
inline constexpr const char* kNoVault = "no-vault";
inline constexpr const char* kBadToken = "bad-token";
inline constexpr const char* kBadTicket = "bad-ticket";
}  // namespace answer_code

struct SigninFailure {
  enum class Kind { busy, refused, no_vault, message };
  Kind kind;
  std::string message;  // the code text of a `message` failure

  static SigninFailure busy() { return {Kind::busy, {}}; }
  static SigninFailure refused() { return {Kind::refused, {}}; }
  static SigninFailure no_vault() { return {Kind::no_vault, {}}; }
  static SigninFailure with_code(std::string code) { return {Kind::message, std::move(code)}; }
};

// The answer code of a failure.
std::string signin_failure_code(const SigninFailure& failure);

// refused -> refused; unavailable -> "unavailable"; bad_reply -> "bad-reply".
SigninFailure signin_failure_from(NetFailure failure);

inline constexpr std::chrono::milliseconds kSigninLockWait{3000};

struct SigninContext {
  CredentialSlot credential_slot;
  std::filesystem::path dir;
  std::chrono::milliseconds lock_wait;
  SigninHttpClient client;
};

// A fresh working set: the slot, signin_dir(), a 3 s lock wait and a new client.
SigninContext signin_context();

}  // namespace ostel::signin
