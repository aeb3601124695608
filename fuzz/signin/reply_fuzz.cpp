// The sign-in API's reply reader and member checks on any body.
#include "shared-signin/src/net_reply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  // The body comes first: the member checks below take a parsed value and are never run on a body
  // that failed to parse.
  auto value = ostel::signin::parse_reply_body(body);
  if (!value) return 0;
  (void)ostel::signin::refreshed_session_from(value.value());
  auto ticket = ostel::signin::ticket_from(value.value());
  // The member checks may refuse, but a ticket they accept has at least 16 bytes.
  if (ticket && ticket.value().size() < 16) std::abort();
  auto session = ostel::signin::client_session_from(value.value());
  if (session && session.value().user_id.empty()) std::abort();
  return 0;
}
