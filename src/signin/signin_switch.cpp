#include "src/signin/signin_switch.h"

#include "base/white_space.h"
#include "src/common/environment.h"

namespace ostel::shell {

bool shared_signin_enabled() {
  auto value = env_text("OSTEL_SHARED_SIGNIN");
  if (!value) return true;  // unset, or not valid UTF-8
  return base::trim_white_space(*value) != "0";
}

std::atomic<std::int64_t>& last_seen_signed_out_at() {
  static std::atomic<std::int64_t> stamp{0};
  return stamp;
}

}  // namespace ostel::shell
