#include "app-context/access_tables.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "framework/plugin_commands.h"

namespace ostel::app_context {
namespace {

using fw::AccessAuthority;
using fw::AccessManifest;
using fw::CommandGrant;
using fw::CommandPermission;
using fw::PermissionGroup;

constexpr std::string_view kCoreManifest = "core";
constexpr std::string_view kDefaultGroup = "default";

[[noreturn]] void broken_invariant(const std::string& message) {
  std::fprintf(stderr, "access tables: %s\n", message.c_str());
  std::abort();
}

void add_command_permissions(AccessManifest& manifest, std::string_view command) {
  const std::string allow = permission_identifier("allow-", command);
  const std::string deny = permission_identifier("deny-", command);
  manifest.permissions[allow] = CommandPermission{allow, {std::string(command)}, {}};
  manifest.permissions[deny] = CommandPermission{deny, {}, {std::string(command)}};
}

std::map<std::string, AccessManifest> build_manifests() {
  std::map<std::string, AccessManifest> manifests;

  AccessManifest& app = manifests[std::string(kAppManifest)];
  for (std::string_view command : kShellCommands) add_command_permissions(app, command);

  PermissionGroup core_default{std::string(kDefaultGroup), "", {}};
  for (const fw::PluginCommands& plugin : fw::kCorePluginCommands) {
    const std::string name = "core:" + std::string(plugin.plugin);
    AccessManifest& manifest = manifests[name];
    for (std::string_view command : plugin.commands) add_command_permissions(manifest, command);
    PermissionGroup group{std::string(kDefaultGroup), "", {}};
    for (std::string_view command : plugin.defaults) {
      group.permissions.push_back(permission_identifier("allow-", command));
    }
    manifest.default_group = std::move(group);
    core_default.permissions.push_back(name + ":" + std::string(kDefaultGroup));
  }
  manifests[std::string(kCoreManifest)].default_group = std::move(core_default);
  return manifests;
}

// The command key that a manifest's permission allows: a bare name for the application's
// manifest, "plugin:NAME|command" for a core plugin's.
std::string command_key(const std::string& manifest, const std::string& command) {
  if (manifest == kAppManifest) return command;
  return "plugin:" + manifest.substr(5) + "|" + command;
}

// Resolves one permission reference of the capability ("manifest:name", or a bare name
// in the application's manifest) into command keys: a permission gives its allow list, a
// group each of its members.
void resolve(const std::map<std::string, AccessManifest>& manifests,
             const std::string& manifest_name, const std::string& name, std::set<std::string>& keys,
             int depth) {
  if (depth > 8) broken_invariant("permission groups nest too deep at " + name);
  auto manifest = manifests.find(manifest_name);
  if (manifest == manifests.end()) broken_invariant("no manifest " + manifest_name);
  const AccessManifest& m = manifest->second;
  if (auto p = m.permissions.find(name); p != m.permissions.end()) {
    for (const std::string& command : p->second.allow)
      keys.insert(command_key(manifest_name, command));
    return;
  }
  const PermissionGroup* group = nullptr;
  if (name == kDefaultGroup && m.default_group) group = &*m.default_group;
  if (auto g = m.groups.find(name); g != m.groups.end()) group = &g->second;
  if (group == nullptr) broken_invariant("no permission " + manifest_name + ":" + name);
  for (const std::string& member : group->permissions) {
    const auto colon = member.rfind(':');
    if (colon == std::string::npos) {
      resolve(manifests, manifest_name, member, keys, depth + 1);
    } else {
      resolve(manifests, member.substr(0, colon), member.substr(colon + 1), keys, depth + 1);
    }
  }
}

fw::OriginRule remote_rule(std::string_view origin) {
  auto pattern = fw::OriginPattern::compile(origin);
  if (!pattern) broken_invariant("origin pattern does not compile: " + std::string(origin));
  return fw::OriginRule{false, std::string(origin), std::move(pattern)};
}

}  // namespace

std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string out(prefix);
  for (char c : command) out.push_back(c == '_' ? '-' : c);
  return out;
}

AccessAuthority build_access_authority(std::string_view app_host_origin,
                                       std::string_view service_host_origin,
                                       std::string_view platform_subdomain_origin) {
  AccessAuthority authority;
  authority.manifests = build_manifests();
  authority.has_app_manifest = true;

  // The one capability: the core default group and the allow permission of every shell
  // command; none of the deny permissions.
  std::set<std::string> keys;
  resolve(authority.manifests, std::string(kCoreManifest), std::string(kDefaultGroup), keys, 0);
  for (std::string_view command : kShellCommands) {
    resolve(authority.manifests, std::string(kAppManifest),
            permission_identifier("allow-", command), keys, 0);
  }

  // Compiled once; every grant holds its own copy.
  const std::vector<fw::OriginRule> origins = {
      fw::OriginRule{true, {}, std::nullopt},
      remote_rule(app_host_origin),
      remote_rule(service_host_origin),
      remote_rule(platform_subdomain_origin),
  };
  std::vector<fw::GlobPattern> windows;
  for (std::string_view label : kGrantedWindows) windows.emplace_back(std::string(label));

  for (const std::string& key : keys) {
    std::vector<CommandGrant>& grants = authority.allowed[key];
    for (const fw::OriginRule& origin : origins) {
      grants.push_back(CommandGrant{origin, windows, {}, std::nullopt});
    }
  }
  return authority;
}

}  // namespace ostel::app_context
