// The sign-in API's request bodies and the rules for its replies, free of any transport.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ostel::signin {

enum class NetFailure : uint8_t { refused = 0, unavailable = 1, bad_reply = 2 };

struct RefreshedSession {
  std::string token;
  std::string refresh_token;
};

struct ClientSession {
  std::string user_id;
  std::string token;
  std::string refresh_token;
};

// Compact bodies with members in name order; none when a text is not valid UTF-8 and so
// cannot be a JSON string.
std::optional<std::string> refresh_request_body(std::string_view refresh_token);
std::string ticket_request_body();
std::optional<std::string> client_session_request_body(std::string_view ticket);
std::optional<std::string> logout_request_body(std::string_view refresh_token);

// Whether "Bearer " + token can be sent as a header value (no control character but tab).
bool bearer_header_value_ok(std::string_view token);

// The failure that a reply status means before its body is read; none for 200 to 299.
std::optional<NetFailure> failure_for_status(long status);

// The body of a 2xx reply as one JSON text.
base::Result<nlohmann::json, NetFailure> parse_reply_body(std::string_view body);

// The member checks of each reply, in their order.
base::Result<RefreshedSession, NetFailure> refreshed_session_from(const nlohmann::json& reply);
base::Result<std::string, NetFailure> ticket_from(const nlohmann::json& reply);
base::Result<ClientSession, NetFailure> client_session_from(const nlohmann::json& reply);

}  // namespace ostel::signin
