/*
 * Checks how accelerator text becomes a GDK key and modifier mask, and how nodes are put into a
 * menu tree and found again. Both tests work on plain values and nodes, without opening a window.
 * Failures are compared by their exact text, so rewording an error message means changing the
 * expectations here too.
 */
#include "framework/plugins/menu_model.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

namespace ostel::fw::plugins {
namespace {

TEST(MenuModel, ParsesAccelerators) {
  struct Case {
    std::string text;
    unsigned key;
    unsigned modifiers;
  };
  // `CmdOrCtrl`, `Ctrl` and `Control` all give the control mask. A letter gives its lowercase key
  // even with Shift: `CmdOrCtrl+Shift+Q` is GDK_KEY_q with two mask bits.
  const std::vector<Case> cases{
      {"CmdOrCtrl+Shift+Q", GDK_KEY_q, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
      {"alt+F4", GDK_KEY_F4, GDK_MOD1_MASK},
      {"Super+ArrowUp", GDK_KEY_Up, GDK_SUPER_MASK},
      {"Ctrl+Plus", GDK_KEY_plus, GDK_CONTROL_MASK},
      {"F24", GDK_KEY_F24, 0},
      {"Control+1", GDK_KEY_1, GDK_CONTROL_MASK},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed.value().key, c.key) << c.text;
    EXPECT_EQ(parsed.value().modifiers, c.modifiers) << c.text;
  }
  // F24 parses above while F25 is an unknown key, which fixes the upper end of the function keys.
  const std::vector<std::pair<std::string, std::string>> bad{
      {"", "invalid accelerator ``: no key"},
      {"Ctrl+", "invalid accelerator `Ctrl+`: no key"},
      {"Hyper+Q", "invalid accelerator `Hyper+Q`: unknown modifier `Hyper`"},
      {"Ctrl+F25", "invalid accelerator `Ctrl+F25`: unknown key `F25`"},
      {"Ctrl+Banana", "invalid accelerator `Ctrl+Banana`: unknown key `Banana`"},
  };
  for (const auto& [text, want] : bad) EXPECT_EQ(parse_accelerator(text).error(), want);
}

TEST(MenuModel, InsertRefusesCyclesAndKeepsTheMenuWhole) {
  auto root = std::make_shared<MenuNode>(MenuKind::Menu, "root");
  auto a = std::make_shared<MenuNode>(MenuKind::Submenu, "a");
  auto b = std::make_shared<MenuNode>(MenuKind::Submenu, "b");
  auto leaf = std::make_shared<MenuNode>(MenuKind::MenuItem, "leaf");
  ASSERT_TRUE(insert_items(*a, {b}, 0).ok());
  ASSERT_TRUE(insert_items(*b, {leaf}, 0).ok());
  // b lies inside a: putting a into b would make the tree endless.
  EXPECT_EQ(insert_items(*b, {a}, 1).error(), "menu item `a` cannot go into itself");
  EXPECT_EQ(insert_items(*leaf, {a}, 0).error(), "menu item `leaf` cannot hold items");
  // One bad item refuses the whole batch.
  EXPECT_FALSE(insert_items(*root, {leaf, root}, 0).ok());
  // The leaf stands ahead of the bad item in the batch, yet it must not stay behind.
  EXPECT_TRUE(root->items.empty());
  // After this the leaf hangs both in b and directly in root: a node that already has a place
  // elsewhere is still accepted.
  ASSERT_TRUE(insert_items(*root, {a, leaf}, 0).ok());
  EXPECT_EQ(root->find("leaf"), leaf);  // the direct one comes first, depth first
  EXPECT_EQ(root->find("b"), b);
  EXPECT_EQ(root->find("zzz"), nullptr);
}

}  // namespace
}  // namespace ostel::fw::plugins
