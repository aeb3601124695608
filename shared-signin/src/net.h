// The blocking HTTPS client of the sign-in API and its four requests.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shared-signin/src/net_reply.h"

namespace ostel::signin {

inline constexpr const char* kSigninUserAgent = "OstelDesktop-Signin/0.1.0";

struct SigninClientSettings {
  std::string origin;              // the base of every request address
  std::string extra_trusted_cert;  // a PEM file trusted besides the system's roots, or empty
};

// The settings of the build: signin_origin, and the test trust certificate of a test build.
SigninClientSettings build_signin_client_settings();

class SigninReply;

// One client per working set, used by one thread at a time. It is built when it is first
// used: most working sets (a start with no stored record, a state query) send nothing, and
// the TLS library's start-up is the largest part of a client.
class SigninHttpClient {
 public:
  struct Impl;
  explicit SigninHttpClient(SigninClientSettings settings);
  SigninHttpClient(SigninHttpClient&&) noexcept;
  SigninHttpClient& operator=(SigninHttpClient&&) noexcept;
  ~SigninHttpClient();

  const std::string& origin() const { return settings_.origin; }
  // Time-out for the reply's head, and afresh for its body.
  std::chrono::milliseconds reply_timeout();
  // True when the configured client could not be built and the plain default serves.
  bool is_plain_default();

  Impl& impl();

 private:
  SigninClientSettings settings_;
  std::unique_ptr<Impl> impl_;
};

// The configured client, or the plain default one when that cannot be built; ends the
// process when neither can.
SigninHttpClient make_signin_http_client(const SigninClientSettings& settings);

// The client of the build settings.
SigninHttpClient signin_http_client();

// A reply whose head has arrived; its body is read by read_json_reply or dropped unread.
class SigninReply {
 public:
  struct Transfer;
  SigninReply(SigninHttpClient& client, std::unique_ptr<Transfer> transfer);
  SigninReply(SigninReply&&) noexcept;
  SigninReply& operator=(SigninReply&&) = delete;
  ~SigninReply();

  long status() const;
  Transfer& transfer() { return *transfer_; }
  SigninHttpClient& client() { return *client_; }

 private:
  SigninHttpClient* client_;
  std::unique_ptr<Transfer> transfer_;
};

// POSTs body to origin + path and waits for the reply's head.
base::Result<SigninReply, NetFailure> post_signin_request(
    SigninHttpClient& client, std::string_view path, std::optional<std::string> body,
    std::optional<std::string_view> bearer_token);

// The status class, then the whole body within its deadline, as one JSON text.
base::Result<nlohmann::json, NetFailure> read_json_reply(SigninReply reply);

base::Result<RefreshedSession, NetFailure> refresh_session(SigninHttpClient& client,
                                                           std::string_view refresh_token);
base::Result<std::string, NetFailure> mint_ticket(SigninHttpClient& client,
                                                  std::string_view access_token);
base::Result<ClientSession, NetFailure> exchange_ticket(SigninHttpClient& client,
                                                        std::string_view ticket);
// Every outcome is ignored; the reply's body is never read.
void send_logout_request(SigninHttpClient& client, std::string_view refresh_token);

}  // namespace ostel::signin
