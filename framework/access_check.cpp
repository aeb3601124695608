/*
 * Decides whether one command request may run, by looking its key up in the denied table and then
 * in the allowed table. Both lookups share one matcher, which filters a key's grants by page
 * origin and then by window or webview label. Nothing is stored between calls, and the returned
 * grants point into the authority, which must outlive the decision.
 */
#include <algorithm>

#include "framework/access.h"

namespace ostel::fw {
namespace {

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const GlobPattern& p) { return p.matches(label); });
}

// The grants of one table entry that accept this caller, in table order.
std::vector<const CommandGrant*> matching_grants(const CommandTable& table,
                                                 const AccessRequest& request, bool local) {
  std::vector<const CommandGrant*> out;
  auto it = table.find(std::string(request.key));  // exact bytes
  if (it == table.end()) return out;
  for (const CommandGrant& grant : it->second) {
    const OriginRule& rule = grant.origin_rule;
    // A local rule never accepts a remote page, nor a remote rule a local one. A null page counts
    // as remote and is stopped before the dereference.
    const bool origin_ok = rule.local
                               ? local
                               : !local && request.page != nullptr && rule.pattern.has_value() &&
                                     rule.pattern->matches(*request.page);
    if (!origin_ok) continue;
    // One label match is enough: a window pattern covers every webview in that window. A grant
    // with both lists empty matches nobody.
    if (any_matches(grant.webview_patterns, request.webview_label) ||
        any_matches(grant.window_patterns, request.window_label)) {
      out.push_back(&grant);
    }
  }
  return out;
}

}  // namespace

std::string access_refusal(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

bool is_local_page(const url::Url* page) {
  return page != nullptr && page->scheme() == kAppAssetScheme;
}

AccessDecision check_access(const AccessAuthority& authority, const AccessRequest& request) {
  const bool local = is_local_page(request.page);
  const bool plugin = request.key.substr(0, 7) == "plugin:";
  if (!plugin && local && !authority.has_app_manifest) return {true, {}, {}};

  // Denial comes first, so one matching denied grant refuses the request whatever the allowed
  // table holds, even for the channel fetch key.
  if (!matching_grants(authority.denied, request, local).empty()) {
    return {false, {}, access_refusal(request.key)};
  }
  auto grants = matching_grants(authority.allowed, request, local);
  if (grants.empty() && request.key != kChannelFetchCommand) {
    return {false, {}, access_refusal(request.key)};
  }
  return {true, std::move(grants), {}};
}

}  // namespace ostel::fw
