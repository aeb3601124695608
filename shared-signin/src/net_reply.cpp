#include "shared-signin/src/net_reply.h"

#include "base/utf8.h"
#include "shared-signin/src/json_text.h"

namespace ostel::signin {

namespace {

using nlohmann::json;

// nlohmann::json keeps object members sorted by name and dump() writes them compactly.
std::string compact(const json& body) { return body.dump(); }

const json* member(const json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}

const std::string* string_member(const json& value, const char* name) {
  const json* found = member(value, name);
  return (found != nullptr && found->is_string()) ? found->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::optional<std::string> refresh_request_body(std::string_view refresh_token) {
  if (!base::is_valid_utf8(refresh_token)) return std::nullopt;
  return compact(json{{"refreshToken", refresh_token}});
}

std::string ticket_request_body() { return compact(json{{"panel", "zuvi-desktop"}}); }

std::optional<std::string> client_session_request_body(std::string_view ticket) {
  if (!base::is_valid_utf8(ticket)) return std::nullopt;
  return compact(json{{"ticket", ticket}});
}

std::optional<std::string> logout_request_body(std::string_view refresh_token) {
  if (!base::is_valid_utf8(refresh_token)) return std::nullopt;
  return compact(json{{"refreshToken", refresh_token}, {"everywhere", true}});
}

bool bearer_header_value_ok(std::string_view token) {
  for (char c : token) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
  }
  return true;
}

std::optional<NetFailure> failure_for_status(long status) {
  if (status == 401 || status == 403) return NetFailure::refused;
  if (status < 200 || status > 299) return NetFailure::unavailable;
  return std::nullopt;
}

base::Result<json, NetFailure> parse_reply_body(std::string_view body) {
  auto value = parse_json_text(body);
  if (!value) return base::failure(NetFailure::bad_reply);
  return std::move(*value);
}

base::Result<RefreshedSession, NetFailure> refreshed_session_from(const json& reply) {
  const std::string* token = string_member(reply, "token");
  if (token == nullptr) return base::failure(NetFailure::bad_reply);
  const std::string* refresh_token = string_member(reply, "refreshToken");
  if (refresh_token == nullptr) return base::failure(NetFailure::bad_reply);
  return RefreshedSession{*token, *refresh_token};
}

base::Result<std::string, NetFailure> ticket_from(const json& reply) {
  const std::string* ticket = string_member(reply, "ticket");
  if (ticket == nullptr || ticket->size() < 16) return base::failure(NetFailure::bad_reply);
  return *ticket;
}

base::Result<ClientSession, NetFailure> client_session_from(const json& reply) {
  const json* user = member(reply, "user");
  if (user == nullptr) return base::failure(NetFailure::bad_reply);
  const std::string* id = string_member(*user, "id");
  if (id == nullptr || id->empty()) return base::failure(NetFailure::bad_reply);
  const std::string* token = string_member(reply, "token");
  if (token == nullptr) return base::failure(NetFailure::bad_reply);
  const std::string* refresh_token = string_member(reply, "refreshToken");
  if (refresh_token == nullptr) return base::failure(NetFailure::bad_reply);
  return ClientSession{*id, *token, *refresh_token};
}

}  // namespace ostel::signin
