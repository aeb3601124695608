// The access-control tables that every command request is checked against,
// and the check itself. Pure data and pure functions: no GTK, no WebKit.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/glob.h"
#include "framework/origin_pattern.h"
#include "url/url.h"

namespace ostel::fw {

struct CommandPermission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct AccessManifest {
  std::optional<PermissionGroup> default_group;
  std::map<std::string, CommandPermission> permissions;  // ordered by identifier
  std::map<std::string, PermissionGroup> groups;
};

struct OriginRule {
  bool local = false;
  std::string source;                    // remote only: the pattern text
  std::optional<OriginPattern> pattern;  // remote only: compiled (never empty for a remote rule)
};

struct CommandGrant {
  OriginRule origin_rule;
  std::vector<GlobPattern> window_patterns;
  std::vector<GlobPattern> webview_patterns;
  std::optional<std::string> scope;
};

using CommandTable = std::map<std::string, std::vector<CommandGrant>>;  // byte order of keys

struct AccessAuthority {
  std::map<std::string, AccessManifest> manifests;
  CommandTable allowed;
  CommandTable denied;
  bool has_app_manifest = false;
};

// What the framework knows about one request when it checks it.
struct AccessRequest {
  std::string_view key;            // "name" or "plugin:NAME|command"
  std::string_view window_label;   // calling window
  std::string_view webview_label;  // calling webview
  // The calling document's address, parsed by the caller (its scheme, host and port are
  // all the check reads); nullptr when it did not parse: such a request is remote and no
  // origin pattern accepts it.
  const url::Url* page = nullptr;
};

// The command key that the framework's page scripts use to pull large answers; it
// passes without a grant.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel|fetch";

// The URL schemes that count as the application's own (local) pages.
inline constexpr std::string_view kAppAssetScheme = "ostel-app";

struct AccessDecision {
  bool admitted = false;
  // The matching grants, in table order; they point into the authority. Empty for an
  // admitted channel-data fetch and for a request that needs no check.
  std::vector<const CommandGrant*> grants;
  std::string refusal;  // when refused: "Command {} not allowed by ACL"
};

// The refusal text for a command key.
std::string access_refusal(std::string_view key);

// True when the page's address belongs to one of the application's own schemes.
bool is_local_page(const url::Url* page);

// The per-request check: origin, denied table, allowed table, refusal. Routing an admitted
// request is the caller's.
AccessDecision check_access(const AccessAuthority& authority, const AccessRequest& request);

}  // namespace ostel::fw
