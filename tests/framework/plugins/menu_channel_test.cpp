#include <gtest/gtest.h>

#include "tests/framework/plugins/page_harness.h"

namespace ostel::test {
namespace {

PageAnswer menu(const std::string& command, const Json& args = Json::object()) {
  return invoke("plugin:menu|" + command, args);
}

Json ok(const std::string& command, const Json& args = Json::object()) {
  auto answer = menu(command, args);
  EXPECT_TRUE(answer.ok) << command << " " << args.dump() << ": " << answer.error;
  return answer.value;
}

// [rid, id] of a new node.
Json make(const std::string& kind, const Json& options = Json::object()) {
  return ok("new", {{"kind", kind}, {"options", options}});
}

std::vector<std::string> ids_of(const Json& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item["id"].get<std::string>());
  return out;
}

std::vector<GtkWidget*> children_of(GtkWidget* shell) {
  std::vector<GtkWidget*> out;
  gtk_container_foreach(
      GTK_CONTAINER(shell),
      [](GtkWidget* child, gpointer data) {
        static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
      },
      &out);
  return out;
}

// The label texts of a GTK menu shell's items.
std::vector<std::string> labels_of(GtkWidget* shell) {
  std::vector<std::string> out;
  for (GtkWidget* child : children_of(shell)) {
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(child));
    out.emplace_back(text ? text : "");
  }
  return out;
}

GtkWidget* item_labelled(GtkWidget* shell, const std::string& label) {
  for (GtkWidget* child : children_of(shell)) {
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(child));
    if (text && label == text) return child;
  }
  return nullptr;
}

// The page keeps every menu event it hears.
void listen_for_menu_events() {
  run_in_page(R"JS(
    window.menuEvents = [];
    if (!window.menuListening) {
      window.menuListening = true;
      await window.__OSTEL_API__.event.listen('ostel://menu-event',
          (e) => window.menuEvents.push(e.payload));
    }
    return null;)JS");
}

Json menu_events() { return run_in_page("return window.menuEvents;"); }

TEST(MenuPlugin, BuildChangeAndQueryATree) {
  auto open = make("MenuItem", {{"id", "open"}, {"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}});
  auto wrap = make("Check", {{"id", "wrap"}, {"text", "Wrap"}, {"checked", true}});
  auto sep = make("Predefined", {{"item", "Separator"}});
  auto copy = make("Predefined", {{"item", "Copy"}});
  auto sub = make("Submenu", {{"id", "more"}, {"text", "More"}, {"items", {wrap[0]}}});
  auto root = make("Menu", {{"id", "root"}, {"items", {open[0], sub[0]}}});
  ASSERT_EQ(open[1], "open");

  EXPECT_EQ(ids_of(ok("items", {{"rid", root[0]}})), (std::vector<std::string>{"open", "more"}));
  EXPECT_EQ(ok("items", {{"rid", root[0]}})[1],
            (Json{{"rid", sub[0]}, {"id", "more"}, {"kind", "Submenu"}}));
  ok("append", {{"rid", root[0]}, {"items", sep[0]}});
  ok("prepend", {{"rid", root[0]}, {"items", {copy[0]}}});
  ok("insert", {{"rid", root[0]}, {"items", {wrap[0]}}, {"position", 2}});
  auto items = ok("items", {{"rid", root[0]}});
  ASSERT_EQ(items.size(), 5U);
  EXPECT_EQ(items[0]["kind"], "Predefined");
  EXPECT_EQ(items[1]["id"], "open");
  EXPECT_EQ(items[2]["id"], "wrap");

  // get searches the whole tree; remove and remove_at change only the direct items.
  EXPECT_EQ(ok("get", {{"rid", root[0]}, {"id", "wrap"}})["rid"], wrap[0]);
  EXPECT_EQ(ok("get", {{"rid", root[0]}, {"id", "nothing"}}), nullptr);
  ok("remove", {{"rid", root[0]}, {"item", wrap[0]}});
  EXPECT_EQ(ok("remove_at", {{"rid", root[0]}, {"position", 0}})["rid"], copy[0]);
  EXPECT_EQ(ok("remove_at", {{"rid", root[0]}, {"position", 9}}), nullptr);
  EXPECT_EQ(ids_of(ok("items", {{"rid", root[0]}}))[0], "open");
  EXPECT_EQ(ok("get", {{"rid", root[0]}, {"id", "wrap"}})["rid"], wrap[0]);  // still in "more"

  EXPECT_EQ(ok("text", {{"rid", open[0]}}), "Open");
  ok("set_text", {{"rid", open[0]}, {"text", "Open…"}});
  EXPECT_EQ(ok("text", {{"rid", open[0]}}), "Open…");
  EXPECT_EQ(ok("text", {{"rid", copy[0]}}), "Copy");
  EXPECT_EQ(ok("is_enabled", {{"rid", open[0]}}), true);
  ok("set_enabled", {{"rid", open[0]}, {"enabled", false}});
  EXPECT_EQ(ok("is_enabled", {{"rid", open[0]}}), false);
  EXPECT_EQ(ok("is_checked", {{"rid", wrap[0]}}), true);
  ok("set_checked", {{"rid", wrap[0]}, {"checked", false}});
  EXPECT_EQ(ok("is_checked", {{"rid", wrap[0]}}), false);
  ok("set_accelerator", {{"rid", open[0]}, {"accelerator", "Shift+F5"}});
  ok("set_accelerator", {{"rid", open[0]}, {"accelerator", nullptr}});

  auto icon_item = make("Icon", {{"id", "pic"}, {"text", "Picture"}});
  auto picture = invoke("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  ASSERT_TRUE(picture.ok) << picture.error;
  ok("set_icon", {{"rid", icon_item[0]}, {"icon", picture.value}});
  ok("set_icon", {{"rid", icon_item[0]}, {"icon", nullptr}});
}

TEST(MenuPlugin, RefusalsNameTheProblem) {
  auto item = make("MenuItem", {{"id", "plain"}, {"text", "Plain"}});
  auto sub = make("Submenu", {{"id", "sub"}, {"text", "Sub"}});
  auto inner = make("Submenu", {{"id", "inner"}, {"text", "Inner"}, {"items", {sub[0]}}});
  auto root = make("Menu", {{"id", "root"}});
  const std::vector<std::pair<std::pair<std::string, Json>, std::string>> cases{
      {{"set_as_help_menu_for_nsapp", {{"rid", root[0]}}},
       "set_as_help_menu_for_nsapp is only supported on macOS"},
      {{"set_as_windows_menu_for_nsapp", {{"rid", root[0]}}},
       "set_as_windows_menu_for_nsapp is only supported on macOS"},
      {{"new", {{"kind", "Toolbar"}}},
       "invalid args `kind` for command `new`: unknown menu kind `Toolbar`, expected Menu, "
       "MenuItem, Submenu, Predefined, Check or Icon"},
      {{"new", {{"kind", "Predefined"}, {"options", {{"item", "Teleport"}}}}},
       "unknown predefined menu item `Teleport`"},
      {{"new", {{"kind", "MenuItem"}, {"options", {{"accelerator", "Hyper+Q"}}}}},
       "invalid accelerator `Hyper+Q`: unknown modifier `Hyper`"},
      {{"items", {{"rid", 4242}}}, "resource id 4242 is invalid"},
      {{"append", {{"rid", item[0]}, {"items", sub[0]}}}, "menu item `plain` cannot hold items"},
      {{"append", {{"rid", sub[0]}, {"items", inner[0]}}},
       "menu item `inner` cannot go into itself"},
      {{"append", {{"rid", sub[0]}, {"items", sub[0]}}}, "menu item `sub` cannot go into itself"},
      {{"append", {{"rid", sub[0]}, {"items", root[0]}}},
       "menu item `root` is a menu and cannot go into another menu"},
      {{"insert", {{"rid", root[0]}, {"items", item[0]}, {"position", 3}}},
       "position 3 is out of range: menu item `root` has 0 items"},
      {{"remove", {{"rid", root[0]}, {"item", item[0]}}},
       "menu item `plain` is not an item of menu item `root`"},
      {{"is_checked", {{"rid", item[0]}}}, "menu item `plain` is not a check item"},
      {{"text", {{"rid", root[0]}}}, "menu item `root` is not a menu item"},
      {{"set_icon", {{"rid", item[0]}, {"icon", nullptr}}},
       "menu item `plain` is not an icon item"},
      {{"set_as_window_menu", {{"rid", sub[0]}}}, "menu item `sub` is not a menu"},
      {{"set_text", {{"rid", item[0]}}},
       "invalid args `text` for command `set_text`: command set_text missing required key text"},
  };
  for (const auto& [call, want] : cases) {
    auto answer = menu(call.first, call.second);
    ASSERT_FALSE(answer.ok) << call.first << " " << call.second.dump();
    EXPECT_EQ(answer.error, want) << call.first;
  }
  // A refused insert leaves the menu as it was, also for the items before the bad one.
  EXPECT_FALSE(menu("append", {{"rid", root[0]}, {"items", {item[0], 4242}}}).ok);
  EXPECT_EQ(ok("items", {{"rid", root[0]}}), Json::array());
}

TEST(MenuPlugin, PopupShowsTheMenuAndActivationReachesThePage) {
  listen_for_menu_events();
  auto hello = make("MenuItem", {{"id", "hello"}, {"text", "Hello"}});
  auto off = make("MenuItem", {{"id", "off"}, {"text", "Off"}, {"enabled", false}});
  auto mark = make("Check", {{"id", "mark"}, {"text", "Mark"}});
  auto root = make("Menu", {{"items", {hello[0], off[0], mark[0]}}});
  ASSERT_EQ(ok("popup", {{"rid", root[0]}, {"at", {{"x", 20}, {"y", 30}}}}), nullptr);

  GtkWindow* main = app().native_window("main");
  GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(main));
  ASSERT_NE(menus, nullptr);
  GtkWidget* shown = GTK_WIDGET(g_list_last(menus)->data);
  EXPECT_TRUE(gtk_widget_get_mapped(shown));
  EXPECT_EQ(labels_of(shown), (std::vector<std::string>{"Hello", "Off", "Mark"}));
  EXPECT_FALSE(gtk_widget_get_sensitive(item_labelled(shown, "Off")));

  gtk_menu_shell_activate_item(GTK_MENU_SHELL(shown), item_labelled(shown, "Mark"), TRUE);
  ASSERT_TRUE(run_until([] { return menu_events().size() == 1; })) << menu_events();
  EXPECT_EQ(menu_events()[0], (Json{{"id", "mark"}}));
  // The check item's new state is the model's too.
  EXPECT_EQ(ok("is_checked", {{"rid", mark[0]}}), true);
  // The closed popup goes away.
  EXPECT_TRUE(
      run_until([&] { return gtk_menu_get_for_attach_widget(GTK_WIDGET(main)) == nullptr; }));

  EXPECT_EQ(menu("popup", {{"rid", hello[0]}}).error, "menu item `hello` is not a menu");
  EXPECT_EQ(menu("popup", {{"rid", root[0]}, {"label", "nope"}}).error, "window `nope` not found");
}

TEST(MenuPlugin, WindowMenuBarFollowsTheTree) {
  listen_for_menu_events();
  auto quit = make("MenuItem", {{"id", "leave"}, {"text", "Leave"}, {"accelerator", "Ctrl+Q"}});
  auto file = make("Submenu", {{"id", "file"}, {"text", "File"}, {"items", {quit[0]}}});
  auto root = make("Menu", {{"items", {file[0]}}});
  ASSERT_EQ(ok("set_as_window_menu", {{"rid", root[0]}}), nullptr);

  GtkWindow* main = app().native_window("main");
  auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(main), "ostel-menu-bar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(labels_of(bar), (std::vector<std::string>{"File"}));
  // The bar sits above the page, which moves down.
  ASSERT_TRUE(run_until([] {
    auto position = invoke("plugin:webview|webview_position");
    return position.ok && position.value["y"].get<int>() > 0;
  }));

  // A change to the tree shows in the bar.
  ok("set_text", {{"rid", file[0]}, {"text", "Datei"}});
  EXPECT_EQ(labels_of(bar), (std::vector<std::string>{"Datei"}));
  GtkWidget* datei = item_labelled(bar, "Datei");
  ASSERT_NE(datei, nullptr);
  GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(datei));
  ASSERT_NE(submenu, nullptr);
  EXPECT_EQ(labels_of(submenu), (std::vector<std::string>{"Leave"}));

  // The accelerator works from the keyboard of the window.
  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(main), GDK_KEY_q, GDK_CONTROL_MASK));
  ASSERT_TRUE(run_until([] { return menu_events().size() == 1; })) << menu_events();
  EXPECT_EQ(menu_events()[0], (Json{{"id", "leave"}}));

  // Setting it again, or as the application's menu, keeps one bar.
  ok("set_as_app_menu", {{"rid", root[0]}});
  EXPECT_EQ(g_object_get_data(G_OBJECT(main), "ostel-menu-bar"), bar);
}

TEST(MenuPlugin, CreateDefaultBuildsTheStandardMenus) {
  auto root = ok("create_default");
  auto sections = ok("items", {{"rid", root[0]}});
  std::vector<std::string> titles;
  for (const auto& section : sections) {
    EXPECT_EQ(section["kind"], "Submenu");
    titles.push_back(ok("text", {{"rid", section["rid"]}}).get<std::string>());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Window"}));
  auto edit = ok("items", {{"rid", sections[1]["rid"]}});
  std::vector<std::string> edit_texts;
  for (const auto& item : edit)
    edit_texts.push_back(ok("text", {{"rid", item["rid"]}}).get<std::string>());
  EXPECT_EQ(edit_texts,
            (std::vector<std::string>{"Undo", "Redo", "", "Cut", "Copy", "Paste", "Select All"}));
}

}  // namespace
}  // namespace ostel::test
