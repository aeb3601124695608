#include "framework/plugins/menu_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/glib_ptr.h"
#include "framework/application.h"

namespace ostel::fw::plugins {

namespace {

struct Activation {
  MenuTarget target;
  std::shared_ptr<MenuNode> node;
};

void run_predefined(Application& app, const std::string& label, PredefinedItem item) {
  GtkWindow* window = app.native_window(label);
  WebKitWebView* view = app.native_webview(label);
  auto editing = [view](const char* command) {
    if (view) webkit_web_view_execute_editing_command(view, command);
  };
  switch (item) {
    case PredefinedItem::Separator:
      break;
    case PredefinedItem::Copy:
      editing(WEBKIT_EDITING_COMMAND_COPY);
      break;
    case PredefinedItem::Cut:
      editing(WEBKIT_EDITING_COMMAND_CUT);
      break;
    case PredefinedItem::Paste:
      editing(WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case PredefinedItem::SelectAll:
      editing(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case PredefinedItem::Undo:
      editing(WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case PredefinedItem::Redo:
      editing(WEBKIT_EDITING_COMMAND_REDO);
      break;
    case PredefinedItem::Minimize:
      if (window) gtk_window_iconify(window);
      break;
    case PredefinedItem::Maximize:
      if (window && gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else if (window) {
        gtk_window_maximize(window);
      }
      break;
    case PredefinedItem::Fullscreen:
      if (GdkWindow* native = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
          native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN)) {
        gtk_window_unfullscreen(window);
      } else if (window) {
        gtk_window_fullscreen(window);
      }
      break;
    case PredefinedItem::CloseWindow:
      if (window) gtk_window_close(window);
      break;
    case PredefinedItem::Quit:
      app.exit(0);
      break;
  }
}

void on_activate(GtkMenuItem* item, gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  auto app = activation->target.app.lock();
  if (!app) return;
  MenuNode& node = *activation->node;
  switch (node.kind) {
    case MenuKind::Check:
      node.checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE;
      [[fallthrough]];
    case MenuKind::MenuItem:
    case MenuKind::Icon:
      app->emit(std::string(kMenuEvent), Json{{"id", node.id}});
      break;
    case MenuKind::Predefined:
      run_predefined(*app, activation->target.window_label, node.predefined);
      break;
    case MenuKind::Menu:
    case MenuKind::Submenu:
      break;  // opening a submenu also "activates" its item
  }
}

void free_activation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

std::string label_of(const MenuNode& node) {
  if (node.kind == MenuKind::Predefined && node.text.empty()) {
    return std::string(predefined_text(node.predefined));
  }
  return node.text;
}

GtkWidget* make_item(const MenuNode& node) {
  const std::string text = label_of(node);
  switch (node.kind) {
    case MenuKind::Check: {
      GtkWidget* item = gtk_check_menu_item_new_with_label(text.c_str());
      // Before the signal is connected: setting the state also emits "activate".
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node.checked);
      return item;
    }
    case MenuKind::Icon: {
      GtkWidget* item = gtk_menu_item_new();
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      if (node.icon) {
        auto pixbuf = base::adopt_gref(pixbuf_from_image(*node.icon));
        if (pixbuf)
          gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(pixbuf.get()), FALSE, FALSE,
                             0);
      }
      GtkWidget* label = gtk_accel_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
      gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
      gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(item), box);
      return item;
    }
    case MenuKind::Predefined:
      if (node.predefined == PredefinedItem::Separator) return gtk_separator_menu_item_new();
      return gtk_menu_item_new_with_label(text.c_str());
    case MenuKind::Menu:
    case MenuKind::Submenu:
    case MenuKind::MenuItem:
      break;
  }
  return gtk_menu_item_new_with_label(text.c_str());
}

// The accel label inside an item, wherever make_item put it.
GtkAccelLabel* find_accel_label(GtkWidget* widget) {
  if (GTK_IS_ACCEL_LABEL(widget)) return GTK_ACCEL_LABEL(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkAccelLabel* found = nullptr;
  gtk_container_foreach(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer out) {
        auto* result = static_cast<GtkAccelLabel**>(out);
        if (*result == nullptr) *result = find_accel_label(child);
      },
      &found);
  return found;
}

}  // namespace

void fill_menu_shell(GtkMenuShell* shell, const MenuNode& node, const MenuTarget& target,
                     GtkAccelGroup* accel_group) {
  for (const auto& child : node.items) {
    GtkWidget* item = make_item(*child);
    gtk_widget_set_sensitive(item, child->enabled);
    if (child->kind == MenuKind::Submenu) {
      GtkWidget* submenu = gtk_menu_new();
      if (accel_group) gtk_menu_set_accel_group(GTK_MENU(submenu), accel_group);
      fill_menu_shell(GTK_MENU_SHELL(submenu), *child, target, accel_group);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else if (child->accelerator) {
      const auto key = child->accelerator->key;
      const auto mods = static_cast<GdkModifierType>(child->accelerator->modifiers);
      if (GtkAccelLabel* label = find_accel_label(item))
        gtk_accel_label_set_accel(label, key, mods);
      if (accel_group) {
        gtk_widget_add_accelerator(item, "activate", accel_group, key, mods, GTK_ACCEL_VISIBLE);
      }
    }
    g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), new Activation{target, child},
                          free_activation, GConnectFlags{});
    gtk_menu_shell_append(shell, item);
  }
}

}  // namespace ostel::fw::plugins
