/*
 * Checks the permission decision with a table of page addresses and permission kinds against one
 * fixed own host, then once with no own host at all.
 */
#include <gtest/gtest.h>

#include "src/main/media_policy.h"

namespace ostel::shell {
namespace {

TEST(PermissionPolicy, OnlyLocationAndMediaOnTheOwnHost) {
  const std::optional<std::string> host = "app.example";
  struct Case {
    // The views point at string literals, so they outlive the table. An empty optional stands for
    // a request without an address, which must be refused.
    std::optional<std::string_view> uri;
    PermissionKind kind;
    bool allowed;
  };
  const Case cases[] = {
      {"https://app.example/app/pelquin", PermissionKind::Geolocation, true},
      {"https://app.example/app/pelquin", PermissionKind::UserMedia, true},
      {"https://app.example/app/pelquin", PermissionKind::Other, false},
      // Only the host counts: another scheme or port on it is allowed.
      {"http://app.example:8080/", PermissionKind::UserMedia, true},
      {"https://sub.app.example/", PermissionKind::Geolocation, false},
      {"https://other.example/", PermissionKind::Geolocation, false},
      {"about:blank", PermissionKind::Geolocation, false},
      {"not a url", PermissionKind::Geolocation, false},
      {std::nullopt, PermissionKind::Geolocation, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(permission_allowed(c.uri, host, c.kind), c.allowed)
        << (c.uri ? *c.uri : "<no address>") << " kind " << static_cast<int>(c.kind);
  }
  // Without a known own host nothing can match, so even an address and kind that the table allows
  // are refused.
  EXPECT_FALSE(
      permission_allowed("https://app.example/", std::nullopt, PermissionKind::Geolocation));
}

}  // namespace
}  // namespace ostel::shell
