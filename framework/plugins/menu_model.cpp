#include "framework/plugins/menu_model.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace ostel::fw::plugins {

namespace {

constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kKinds{{
    {MenuKind::Menu, "Menu"},
    {MenuKind::MenuItem, "MenuItem"},
    {MenuKind::Submenu, "Submenu"},
    {MenuKind::Predefined, "Predefined"},
    {MenuKind::Check, "Check"},
    {MenuKind::Icon, "Icon"},
}};

struct PredefinedName {
  PredefinedItem item;
  std::string_view name;
  std::string_view text;
};

constexpr std::array<PredefinedName, 12> kPredefined{{
    {PredefinedItem::Separator, "Separator", ""},
    {PredefinedItem::Copy, "Copy", "Copy"},
    {PredefinedItem::Cut, "Cut", "Cut"},
    {PredefinedItem::Paste, "Paste", "Paste"},
    {PredefinedItem::SelectAll, "SelectAll", "Select All"},
    {PredefinedItem::Undo, "Undo", "Undo"},
    {PredefinedItem::Redo, "Redo", "Redo"},
    {PredefinedItem::Minimize, "Minimize", "Minimize"},
    {PredefinedItem::Maximize, "Maximize", "Maximize"},
    {PredefinedItem::Fullscreen, "Fullscreen", "Toggle Full Screen"},
    {PredefinedItem::CloseWindow, "CloseWindow", "Close Window"},
    {PredefinedItem::Quit, "Quit", "Quit"},
}};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::optional<unsigned> modifier(std::string_view token) {
  const std::string name = lower(token);
  if (name == "ctrl" || name == "control" || name == "cmdorctrl" || name == "cmdorcontrol" ||
      name == "commandorcontrol" || name == "commandorctrl") {
    return GDK_CONTROL_MASK;
  }
  if (name == "shift") return GDK_SHIFT_MASK;
  if (name == "alt" || name == "option") return GDK_MOD1_MASK;
  if (name == "super" || name == "cmd" || name == "command" || name == "meta") {
    return GDK_SUPER_MASK;
  }
  return std::nullopt;
}

unsigned key_from_name(std::string_view token) {
  if (token.size() == 1) {
    const auto c = static_cast<unsigned char>(token.front());
    if (c < 0x20 || c >= 0x7f) return 0;
    return gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(c)));
  }
  const std::string name = lower(token);
  static const std::array<std::pair<std::string_view, unsigned>, 18> kNames{{
      {"plus", GDK_KEY_plus},
      {"space", GDK_KEY_space},
      {"tab", GDK_KEY_Tab},
      {"enter", GDK_KEY_Return},
      {"return", GDK_KEY_Return},
      {"escape", GDK_KEY_Escape},
      {"esc", GDK_KEY_Escape},
      {"backspace", GDK_KEY_BackSpace},
      {"delete", GDK_KEY_Delete},
      {"insert", GDK_KEY_Insert},
      {"home", GDK_KEY_Home},
      {"end", GDK_KEY_End},
      {"pageup", GDK_KEY_Page_Up},
      {"pagedown", GDK_KEY_Page_Down},
      {"up", GDK_KEY_Up},
      {"down", GDK_KEY_Down},
      {"left", GDK_KEY_Left},
      {"right", GDK_KEY_Right},
  }};
  std::string_view bare = name;
  if (bare.starts_with("arrow")) bare.remove_prefix(5);
  for (const auto& [known, key] : kNames) {
    if (known == bare) return key;
  }
  // F1 .. F24
  if (name.size() >= 2 && name.size() <= 3 && name.front() == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 24) return GDK_KEY_F1 + static_cast<unsigned>(n - 1);
  }
  return 0;
}

}  // namespace

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  for (const auto& [kind, known] : kKinds) {
    if (known == name) return kind;
  }
  return std::nullopt;
}

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [known, name] : kKinds) {
    if (known == kind) return name;
  }
  return "Unknown";
}

std::optional<PredefinedItem> predefined_from_name(std::string_view name) {
  for (const auto& entry : kPredefined) {
    if (entry.name == name) return entry.item;
  }
  return std::nullopt;
}

std::string_view predefined_text(PredefinedItem item) {
  for (const auto& entry : kPredefined) {
    if (entry.item == item) return entry.text;
  }
  return "";
}

Result<Accelerator> parse_accelerator(std::string_view text) {
  auto invalid = [&](std::string_view why) {
    return Error{"invalid accelerator `" + std::string(text) + "`: " + std::string(why)};
  };
  Accelerator out;
  out.text = std::string(text);
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('+', start);
    if (end == std::string_view::npos) end = text.size();
    tokens.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (tokens.empty() || tokens.back().empty()) return invalid("no key");
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    auto mask = modifier(tokens[i]);
    if (!mask) return invalid("unknown modifier `" + std::string(tokens[i]) + "`");
    out.modifiers |= *mask;
  }
  out.key = key_from_name(tokens.back());
  if (out.key == 0) return invalid("unknown key `" + std::string(tokens.back()) + "`");
  return out;
}

bool MenuNode::contains(const MenuNode& node) const {
  if (this == &node) return true;
  return std::any_of(items.begin(), items.end(),
                     [&](const auto& child) { return child->contains(node); });
}

std::shared_ptr<MenuNode> MenuNode::find(std::string_view item_id) const {
  for (const auto& child : items) {
    if (child->id == item_id) return child;
    if (auto found = child->find(item_id)) return found;
  }
  return nullptr;
}

std::string describe_node(const MenuNode& node) { return "menu item `" + node.id + "`"; }

Result<void> insert_items(MenuNode& container, const std::vector<std::shared_ptr<MenuNode>>& items,
                          std::size_t position) {
  if (!container.holds_items()) return Error{describe_node(container) + " cannot hold items"};
  if (position > container.items.size()) {
    return Error{"position " + std::to_string(position) +
                 " is out of range: " + describe_node(container) + " has " +
                 std::to_string(container.items.size()) + " items"};
  }
  for (const auto& item : items) {
    if (item->kind == MenuKind::Menu) {
      return Error{describe_node(*item) + " is a menu and cannot go into another menu"};
    }
    // A submenu inside itself would make every menu built from it endless.
    if (item->contains(container)) {
      return Error{describe_node(*item) + " cannot go into itself"};
    }
  }
  container.items.insert(container.items.begin() + static_cast<std::ptrdiff_t>(position),
                         items.begin(), items.end());
  return {};
}

}  // namespace ostel::fw::plugins
