/*
 * Checks the access authority built from three origins against lists written by hand. One static
 * authority is shared by the tests, which only read it. The first two tests cover the allowed
 * table, its exact keys and then the grants behind each key; the last covers the manifests, where
 * permissions and default groups are declared. A command added to or dropped from a default group
 * therefore has to be changed in the expected lists and counts here as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app-context/access_tables.h"

namespace {

using ostel::fw::AccessAuthority;

const AccessAuthority& authority() {
  // Built once, on the first call, and then shared by reference. The three origins are, in order,
  // the app host, the service host and the platform wildcard, and the grants are expected in that
  // same order.
  static const AccessAuthority a = ostel::app_context::build_access_authority(
      "https://app.pelquin.test", "https://play.pelquin.app", "https://*.ostel.test");
  return a;
}

// Forms the key under which a plugin command is invoked: prefixed("tray", {"new"}) gives
// "plugin:tray|new". The application's own commands have no such prefix and are listed whole.
std::vector<std::string> prefixed(const std::string& plugin,
                                  const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back("plugin:" + plugin + "|" + n);
  return out;
}

// The 112 keys the capability must yield, written out independently of the tables.
std::vector<std::string> expected_keys() {
  // These 20 application commands and the 92 plugin commands below (8 + 4 + 5 + 22 + 8 + 1 + 12 +
  // 4 + 28) add up to the 112 keys.
  std::vector<std::string> keys = {"ostel_app_ready",
                                   "ostel_gate_open",
                                   "ostel_gate_show",
                                   "ostel_open_app_window",
                                   "ostel_open_window",
                                   "ostel_window_ctl",
                                   "ostel_signin_forget",
                                   "ostel_signin_forget_here",
                                   "ostel_signin_mint",
                                   "ostel_signin_share",
                                   "ostel_signin_state",
                                   "ostel_update_begin",
                                   "ostel_update_chunk",
                                   "ostel_update_install",
                                   "tts_available",
                                   "tts_speak",
                                   "tts_stop",
                                   "zuvi_devtools",
                                   "zuvi_private_window",
                                   "zuvi_set_options"};
  const std::vector<std::pair<std::string, std::vector<std::string>>> plugins = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "framework_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"}},
  };
  for (const auto& [plugin, names] : plugins) {
    for (auto& k : prefixed(plugin, names)) keys.push_back(k);
  }
  // The lists above are grouped for reading, but the comparison is element by element against the
  // allowed table's own iteration order, so the keys must be sorted first.
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(AccessTables, AllowedTableHoldsExactlyTheGrantedKeys) {
  std::vector<std::string> keys;
  for (const auto& [key, grants] : authority().allowed) keys.push_back(key);
  const auto expected = expected_keys();
  // Checks the handwritten list before using it, so that a slip made while editing it is not
  // mistaken for a fault in the tables.
  ASSERT_EQ(expected.size(), 112u);
  EXPECT_EQ(keys, expected);
  // With nothing denied, a refusal under this authority can come only from a missing or unmatched
  // grant.
  EXPECT_TRUE(authority().denied.empty());
  EXPECT_TRUE(authority().has_app_manifest);
}

TEST(AccessTables, EveryKeyHasTheFourGrants) {
  const std::vector<std::string> windows = {"main", "ostel-battle-*", "private-*"};
  // The order matters: grant i is compared with origins[i]. The first is the local rule, which has
  // an empty source and no pattern; the other three are remote rules and must each carry a
  // compiled pattern.
  const std::vector<std::string> origins = {"", "https://app.pelquin.test",
                                            "https://play.pelquin.app", "https://*.ostel.test"};
  for (const auto& [key, grants] : authority().allowed) {
    // ASSERT, because the loop below indexes origins by the grant's position and a fifth grant
    // would read past its end.
    ASSERT_EQ(grants.size(), 4u) << key;
    for (std::size_t i = 0; i < grants.size(); ++i) {
      const auto& g = grants[i];
      EXPECT_EQ(g.origin_rule.local, i == 0) << key;
      EXPECT_EQ(g.origin_rule.source, origins[i]) << key;
      EXPECT_EQ(g.origin_rule.pattern.has_value(), i != 0) << key;
      std::vector<std::string> sources;
      for (const auto& w : g.window_patterns) sources.push_back(w.source());
      EXPECT_EQ(sources, windows) << key;
      // No webview patterns means that a grant is reached by window label alone, and no scope
      // means that it adds no further limit on the command.
      EXPECT_TRUE(g.webview_patterns.empty()) << key;
      EXPECT_FALSE(g.scope.has_value()) << key;
    }
  }
}

TEST(AccessTables, ManifestsHoldAnAllowAndADenyPerCommand) {
  const auto& manifests = authority().manifests;
  std::vector<std::string> names;
  for (const auto& [name, m] : manifests) names.push_back(name);
  // Names come in byte order: the underscore sorts before "c", and "core" before the longer names
  // that begin with it.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "__app-acl__", "core", "core:app", "core:event", "core:image", "core:menu",
                       "core:path", "core:resources", "core:tray", "core:webview", "core:window"}));

  // Commands is how many commands the manifest declares, defaults how many of them its default
  // group allows.
  struct Counts {
    const char* manifest;
    std::size_t commands;
    std::size_t defaults;
  };
  // Where the two numbers differ, some commands are declared but left out of the default group:
  // core:app has 15 and allows 8, core:webview 18 and 4, core:window 78 and 28. The defaults add
  // up to the 92 plugin keys of the allowed table.
  for (const Counts& c :
       {Counts{"core:app", 15, 8}, Counts{"core:event", 4, 4}, Counts{"core:image", 5, 5},
        Counts{"core:menu", 22, 22}, Counts{"core:path", 8, 8}, Counts{"core:resources", 1, 1},
        Counts{"core:tray", 12, 12}, Counts{"core:webview", 18, 4},
        Counts{"core:window", 78, 28}}) {
    const auto& m = manifests.at(c.manifest);
    // One allow and one deny permission per command, so the 78 commands of core:window give 156
    // entries.
    EXPECT_EQ(m.permissions.size(), 2 * c.commands) << c.manifest;
    ASSERT_TRUE(m.default_group.has_value()) << c.manifest;
    EXPECT_EQ(m.default_group->identifier, "default");
    EXPECT_EQ(m.default_group->permissions.size(), c.defaults) << c.manifest;
    for (const auto& member : m.default_group->permissions) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test. A deny permission in a default group would fail here.
      EXPECT_EQ(member.rfind("allow-", 0), 0u) << member;
      // A default group refers to permissions by name, so each name must exist in the same
      // manifest or the reference would lead nowhere.
      EXPECT_EQ(m.permissions.count(member), 1u) << c.manifest << " lacks " << member;
    }
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(p.identifier, id);
      // The sum being 1 means that a permission names a single command on a single side, never
      // both an allow and a deny.
      EXPECT_EQ(p.allow.size() + p.deny.size(), 1u) << id;
    }
  }
  // Neither command is in its default group; the permissions exist all the same, ready to be named
  // by a capability. Identifiers use hyphens where the command has underscores.
  EXPECT_EQ(manifests.at("core:webview").permissions.count("allow-create-webview"), 1u);
  EXPECT_EQ(manifests.at("core:window").permissions.count("deny-set-title"), 1u);

  // The core manifest owns no commands. Its default group only points at the default groups of the
  // nine plugin manifests, and the comparison fixes their order too.
  const auto& core = manifests.at("core");
  EXPECT_TRUE(core.permissions.empty());
  ASSERT_TRUE(core.default_group.has_value());
  EXPECT_EQ(core.default_group->permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));

  const auto& app = manifests.at("__app-acl__");
  // 20 application commands with an allow and a deny each. There is no default group, so every one
  // of them has to be granted by name.
  EXPECT_EQ(app.permissions.size(), 40u);
  EXPECT_FALSE(app.default_group.has_value());
  const auto& allow = app.permissions.at("allow-ostel-signin-forget-here");
  EXPECT_EQ(allow.allow, std::vector<std::string>{"ostel_signin_forget_here"});
  EXPECT_TRUE(allow.deny.empty());
  const auto& deny = app.permissions.at("deny-tts-available");
  EXPECT_TRUE(deny.allow.empty());
  EXPECT_EQ(deny.deny, std::vector<std::string>{"tts_available"});
}

}  // namespace
