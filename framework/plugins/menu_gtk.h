// GTK widgets made from a menu tree: a popup GtkMenu or the items of a window's menu bar.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "framework/plugins/menu_model.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkMenuShell GtkMenuShell;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace ostel::fw {
class Application;
}

namespace ostel::fw::plugins {

// Whom an activated item reports to: the application, acting for one window.
struct MenuTarget {
  std::weak_ptr<Application> app;
  std::string window_label;
};

// Appends one widget per item of node to shell. With an accel group, the items'
// accelerators also work from the keyboard in the window that holds the group.
void fill_menu_shell(GtkMenuShell* shell, const MenuNode& node, const MenuTarget& target,
                     GtkAccelGroup* accel_group);

}  // namespace ostel::fw::plugins
