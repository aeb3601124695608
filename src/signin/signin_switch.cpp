#include "src/signin/signin_switch.h"

#include "src/main/environment.h"
#include "src/main/unicode_text.h"

namespace ostel::shell {

bool shared_signin_enabled() {
  auto value = env_text("OSTEL_SHARED_SIGNIN");
  if (!value) return true;  // unset, or not valid UTF-8
  return trim_white_space(*value) != "0";
}

std::atomic<std::int64_t>& last_seen_signed_out_at() {
  static std::atomic<std::int64_t> stamp{0};
  return stamp;
}

}  // namespace ostel::shell
