// The menus a page builds: a tree of nodes kept in the page's resource table. GTK widgets
// are made from the tree whenever a menu is shown, so the tree is the only state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugins/image_data.h"
#include "framework/resource_table.h"
#include "framework/result.h"

namespace ostel::fw::plugins {

// The event a page receives when one of its menu items is activated: {"id": item id}.
inline constexpr std::string_view kMenuEvent = "ostel://menu-event";

enum class MenuKind { Menu, MenuItem, Submenu, Predefined, Check, Icon };

std::optional<MenuKind> menu_kind_from_name(std::string_view name);
std::string_view menu_kind_name(MenuKind kind);

// Items whose action the framework performs itself.
enum class PredefinedItem {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  CloseWindow,
  Quit,
};

std::optional<PredefinedItem> predefined_from_name(std::string_view name);
std::string_view predefined_text(PredefinedItem item);

// A key with modifiers, written as "CmdOrCtrl+Shift+Q"; key and modifiers are GDK's.
struct Accelerator {
  std::string text;
  unsigned key = 0;
  unsigned modifiers = 0;
};

Result<Accelerator> parse_accelerator(std::string_view text);

class MenuNode final : public Resource {
 public:
  MenuNode(MenuKind node_kind, std::string node_id) : kind(node_kind), id(std::move(node_id)) {}

  const MenuKind kind;
  const std::string id;
  ResourceTable::Rid rid = 0;  // its id in the page's table, set when added
  std::string text;
  bool enabled = true;
  bool checked = false;                                   // Check items
  std::optional<Accelerator> accelerator;                 // items that can be activated
  std::optional<ImageData> icon;                          // Icon items
  PredefinedItem predefined = PredefinedItem::Separator;  // Predefined items
  std::vector<std::shared_ptr<MenuNode>> items;           // Menu and Submenu

  bool holds_items() const { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }
  // Whether node is this one or lies anywhere below it.
  bool contains(const MenuNode& node) const;
  // The first node below this one, depth first, whose id is id.
  std::shared_ptr<MenuNode> find(std::string_view item_id) const;
};

// "menu item `{id}`", the way errors name a node.
std::string describe_node(const MenuNode& node);

// Puts items into container at position (items.size() appends); either all of them go in
// or, on an error, none does.
Result<void> insert_items(MenuNode& container, const std::vector<std::shared_ptr<MenuNode>>& items,
                          std::size_t position);

}  // namespace ostel::fw::plugins
