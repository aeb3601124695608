// plugin:menu — menus a page builds, changes, asks about and shows in its window, either
// as a popup or as the window's menu bar. Activating an item emits kMenuEvent with its id.
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>

#include "base/glib_ptr.h"
#include "framework/application.h"
#include "framework/plugin.h"
#include "framework/plugins/answer.h"
#include "framework/plugins/args.h"
#include "framework/plugins/image_resource.h"
#include "framework/plugins/menu_gtk.h"
#include "framework/plugins/menu_model.h"
#include "framework/plugins/resource_lookup.h"
#include "framework/plugins/window_target.h"

namespace ostel::fw {

namespace {

using plugins::Args;
using plugins::MenuKind;
using plugins::MenuNode;
using NodePtr = std::shared_ptr<MenuNode>;

// The key under which a window keeps the menu bar this plugin put into it.
constexpr const char* kMenuBarKey = "ostel-menu-bar";

// The short form in which items, get and remove_at describe a node. The rid is what later commands
// take to address the node, and the id is what get searches by.
Json node_json(const MenuNode& node) {
  return Json{{"rid", node.rid}, {"id", node.id}, {"kind", plugins::menu_kind_name(node.kind)}};
}

// Answer of the commands that create a node: an array with the rid first, such as [5,
// "ostel-menu-1"].
Json rid_and_id(const MenuNode& node) { return Json::array({node.rid, node.id}); }

// Builds the refusal for a node of the wrong kind. The caller passes the article too, as in "a
// menu item".
std::string not_a(const MenuNode& node, std::string_view what) {
  return plugins::describe_node(node) + " is not " + std::string(what);
}

// Treats the tree of MenuNode objects as the truth and GTK widgets as throwaway copies of it.
// Handlers look nodes up by rid, check their arguments, change the tree and then call
// refresh_menu_bars, which rebuilds the bar of each window listed in window_menus_. A popup is
// built from the tree at the moment it is shown, and later refreshes do not touch it. A handler
// that changes a node without the refresh would leave the bars showing the old state.
class MenuPlugin final : public Plugin {
 public:
  // The name under which pages reach these commands, as in plugin:menu.
  std::string_view name() const override { return "menu"; }

  // Returns false only for a command name it does not know, and then leaves the request untouched.
  // Otherwise it returns true, also when the handler failed, because the error is itself the
  // answer.
  bool invoke(Application& app, const std::string& command, CommandRequest& request) override {
    // Caught before the table lookup, so the page learns the reason instead of hearing that the
    // command is unknown.
    if (command == "set_as_help_menu_for_nsapp" || command == "set_as_windows_menu_for_nsapp") {
      request.responder.reject(command + " is only supported on macOS");
      return true;
    }
    using Handler = Result<Json> (MenuPlugin::*)(Application&, CommandRequest&, const Args&);
    // Built on the first call and kept for later ones. The handlers share one signature, so a new
    // command needs a method and a row here.
    static const std::map<std::string, Handler, std::less<>> kHandlers{
        {"new", &MenuPlugin::new_node},
        {"append", &MenuPlugin::append},
        {"prepend", &MenuPlugin::prepend},
        {"insert", &MenuPlugin::insert},
        {"remove", &MenuPlugin::remove},
        {"remove_at", &MenuPlugin::remove_at},
        {"items", &MenuPlugin::items},
        {"get", &MenuPlugin::get},
        {"popup", &MenuPlugin::popup},
        {"create_default", &MenuPlugin::create_default},
        {"is_checked", &MenuPlugin::is_checked},
        {"set_checked", &MenuPlugin::set_checked},
        {"is_enabled", &MenuPlugin::is_enabled},
        {"set_enabled", &MenuPlugin::set_enabled},
        {"text", &MenuPlugin::text},
        {"set_text", &MenuPlugin::set_text},
        {"set_accelerator", &MenuPlugin::set_accelerator},
        {"set_icon", &MenuPlugin::set_icon},
        {"set_as_app_menu", &MenuPlugin::set_as_app_menu},
        {"set_as_window_menu", &MenuPlugin::set_as_window_menu},
    };
    auto it = kHandlers.find(command);
    if (it == kHandlers.end()) return false;
    Args args(command, request.payload);
    // Handlers return a Result and do not answer the request themselves; this is the one place
    // where their result is passed on.
    plugins::settle(request, (this->*(it->second))(app, request, args));
    return true;
  }

 private:
  // --- building -------------------------------------------------------------------------

  NodePtr make_node(MenuKind kind, std::optional<std::string> id) {
    // A given id is used as it is and does not advance the counter. Without one, the first node
    // becomes "ostel-menu-1", the next "ostel-menu-2" and so on.
    return std::make_shared<MenuNode>(kind, id ? *id : "ostel-menu-" + std::to_string(++next_id_));
  }

  // Registers the node in the table that belongs to this request and hands the same node back.
  // Until this has run, the node has no rid from the table, so it must come before rid_and_id.
  static Result<NodePtr> add_to_table(Application& app, const CommandRequest& request,
                                      NodePtr node) {
    auto table = plugins::webview_resources(app, request);
    if (!table.ok()) return Error{table.error()};
    // The pointer is copied into add, so node can still be written to. The rid is known only once
    // add returns.
    node->rid = table.value()->add(node);
    return node;
  }

  // Reads and checks the options in full, resolves the icon and the children, and only then makes
  // the node. A bad argument therefore returns before an id is used up or anything is registered.
  Result<Json> new_node(Application& app, CommandRequest& request, const Args& args) {
    auto kind_name = args.required<std::string>("kind");
    if (!kind_name.ok()) return Error{kind_name.error()};
    auto kind = plugins::menu_kind_from_name(kind_name.value());
    if (!kind) {
      return Error{args.frame("kind", "unknown menu kind `" + kind_name.value() +
                                          "`, expected Menu, MenuItem, Submenu, Predefined, "
                                          "Check or Icon")};
    }
    auto options_json = args.optional<Json>("options");
    if (!options_json.ok()) return Error{options_json.error()};
    // Missing options count as an empty object, so each option below falls back to its default.
    InvokePayload options_payload = options_json.value().value_or(Json::object());
    // Args reads named keys, so a list, string or number is refused here with its own message
    // before the options are looked up one by one.
    if (!std::get<Json>(options_payload).is_object()) {
      return Error{args.frame(
          "options",
          "invalid type: " + describe_json(std::get<Json>(options_payload)) + ", expected a map")};
    }
    Args options("new", options_payload);

    auto id = options.optional<std::string>("id");
    if (!id.ok()) return Error{id.error()};
    auto text = options.optional<std::string>("text");
    if (!text.ok()) return Error{text.error()};
    auto enabled = options.optional<bool>("enabled");
    if (!enabled.ok()) return Error{enabled.error()};
    auto checked = options.optional<bool>("checked");
    if (!checked.ok()) return Error{checked.error()};
    auto accelerator_text = options.optional<std::string>("accelerator");
    if (!accelerator_text.ok()) return Error{accelerator_text.error()};
    auto icon_rid = options.optional<std::uint32_t>("icon");
    if (!icon_rid.ok()) return Error{icon_rid.error()};
    auto predefined_name = options.optional<std::string>("item");
    if (!predefined_name.ok()) return Error{predefined_name.error()};
    // Not required: a node without items starts with no children.
    auto child_rids = read_rids(options, "items", false);
    if (!child_rids.ok()) return Error{child_rids.error()};

    std::optional<plugins::Accelerator> accelerator;
    // Parsed for every kind, so a malformed accelerator fails the command even for a Menu or
    // Submenu, which does not keep it.
    if (accelerator_text.value()) {
      auto parsed = plugins::parse_accelerator(*accelerator_text.value());
      if (!parsed.ok()) return Error{parsed.error()};
      accelerator = std::move(parsed).value();
    }
    std::optional<plugins::PredefinedItem> predefined;
    // Only a Predefined item needs the item option. For other kinds the name is read but has no
    // effect, and predefined stays unset.
    if (*kind == MenuKind::Predefined) {
      if (!predefined_name.value()) {
        return Error{options.frame("item", "command new missing required key item")};
      }
      predefined = plugins::predefined_from_name(*predefined_name.value());
      if (!predefined) {
        return Error{"unknown predefined menu item `" + *predefined_name.value() + "`"};
      }
    }
    std::optional<plugins::ImageData> icon;
    if (icon_rid.value()) {
      auto image =
          plugins::lookup_resource<plugins::ImageResource>(app, request, *icon_rid.value());
      if (!image.ok()) return Error{image.error()};
      // data() gives a const reference, so this copies the pixels. The menu item then no longer
      // depends on the image resource.
      icon = image.value()->data();
    }
    auto children = nodes(app, request, child_rids.value());
    if (!children.ok()) return Error{children.error()};

    NodePtr node = make_node(*kind, id.value());
    node->text = text.value().value_or("");
    node->enabled = enabled.value().value_or(true);
    // For kinds other than Check the option is dropped, so checked is true only on check items.
    node->checked = *kind == MenuKind::Check && checked.value().value_or(false);
    // Containers do not keep an accelerator; set_accelerator refuses a Submenu for the same rule.
    if (*kind != MenuKind::Menu && *kind != MenuKind::Submenu) node->accelerator = accelerator;
    if (*kind == MenuKind::Icon) node->icon = std::move(icon);
    if (predefined) node->predefined = *predefined;
    // Children go in through insert_items, the same path as append and insert, so its checks hold
    // here too. The new node is empty, so position 0 keeps the order of the list. Inserting before
    // registering means that a refused child leaves no half-built node in the table.
    if (!children.value().empty()) {
      auto inserted = plugins::insert_items(*node, children.value(), 0);
      if (!inserted.ok()) return Error{inserted.error()};
    }
    auto added = add_to_table(app, request, node);
    if (!added.ok()) return Error{added.error()};
    return rid_and_id(*node);
  }

  // Builds a ready-made menu with four submenus of predefined items. Each leaf, submenu and
  // finally the menu itself is registered, so the page can address every part by rid, but only the
  // top menu is answered; the rest is found through items or get.
  Result<Json> create_default(Application& app, CommandRequest& request, const Args&) {
    using plugins::PredefinedItem;
    struct Section {
      const char* title;
      std::vector<PredefinedItem> items;
    };
    // Separators are ordinary predefined entries, so the Edit section has seven items with one
    // separator after Redo. CloseWindow stands in both File and Window and becomes two separate
    // nodes.
    const std::vector<Section> sections{
        {"File", {PredefinedItem::CloseWindow, PredefinedItem::Quit}},
        {"Edit",
         {PredefinedItem::Undo, PredefinedItem::Redo, PredefinedItem::Separator,
          PredefinedItem::Cut, PredefinedItem::Copy, PredefinedItem::Paste,
          PredefinedItem::SelectAll}},
        {"View", {PredefinedItem::Fullscreen}},
        {"Window",
         {PredefinedItem::Minimize, PredefinedItem::Maximize, PredefinedItem::Separator,
          PredefinedItem::CloseWindow}},
    };
    auto menu = make_node(MenuKind::Menu, std::nullopt);
    for (const auto& section : sections) {
      auto submenu = make_node(MenuKind::Submenu, std::nullopt);
      submenu->text = section.title;
      for (auto item : section.items) {
        // The text of a leaf is not set here; for such an item the text command falls back to the
        // predefined text.
        auto leaf = make_node(MenuKind::Predefined, std::nullopt);
        leaf->predefined = item;
        auto added = add_to_table(app, request, leaf);
        if (!added.ok()) return Error{added.error()};
        // The parent is filled directly instead of through insert_items, since the kinds are fixed
        // by the table above.
        submenu->items.push_back(leaf);
      }
      auto added = add_to_table(app, request, submenu);
      if (!added.ok()) return Error{added.error()};
      menu->items.push_back(submenu);
    }
    auto added = add_to_table(app, request, menu);
    if (!added.ok()) return Error{added.error()};
    return rid_and_id(*menu);
  }

  // --- reading arguments ----------------------------------------------------------------

  // `items`: one rid or a list of them.
  static Result<std::vector<std::uint32_t>> read_rids(const Args& args, std::string_view key,
                                                      bool required) {
    // Read as raw JSON first, because the value may have either of two shapes: 7 gives {7}, and
    // [7, 9] gives {7, 9}.
    auto raw = args.optional<Json>(key);
    if (!raw.ok()) return Error{raw.error()};
    if (!raw.value()) {
      if (!required) return std::vector<std::uint32_t>{};
      return args.required<std::vector<std::uint32_t>>(key);  // the missing-key text
    }
    if (raw.value()->is_number()) {
      // A number can still fail to be a rid, so the conversion is checked and its error is framed
      // with the key.
      auto one = plugins::convert_json<std::uint32_t>(*raw.value());
      if (!one.ok()) return Error{args.frame(key, one.error())};
      return std::vector<std::uint32_t>{one.value()};
    }
    auto many = plugins::convert_json<std::vector<std::uint32_t>>(*raw.value());
    if (!many.ok()) return Error{args.frame(key, many.error())};
    return std::move(many).value();
  }

  // Turns rids into nodes, keeping their order and any repeats. The first rid that cannot be
  // resolved fails the whole list, so callers do not act on part of it.
  static Result<std::vector<NodePtr>> nodes(Application& app, const CommandRequest& request,
                                            const std::vector<std::uint32_t>& rids) {
    std::vector<NodePtr> out;
    for (auto rid : rids) {
      auto node = plugins::lookup_resource<MenuNode>(app, request, rid);
      if (!node.ok()) return Error{node.error()};
      out.push_back(node.value());
    }
    return out;
  }

  // Reads the node a command is about. The key is "rid" by default; remove passes "item" to read
  // its second node the same way.
  static Result<NodePtr> node_arg(Application& app, const CommandRequest& request, const Args& args,
                                  std::string_view key = "rid") {
    auto rid = args.required<std::uint32_t>(key);
    if (!rid.ok()) return Error{rid.error()};
    // The lookup asks for a MenuNode, so its error covers a rid that cannot be used as one.
    return plugins::lookup_resource<MenuNode>(app, request, rid.value());
  }

  // --- changing the tree ----------------------------------------------------------------

  Result<Json> put_items(Application& app, CommandRequest& request, const Args& args,
                         std::function<std::size_t(const MenuNode&)> where) {
    auto container = node_arg(app, request, args);
    if (!container.ok()) return Error{container.error()};
    auto rids = read_rids(args, "items", true);
    if (!rids.ok()) return Error{rids.error()};
    auto children = nodes(app, request, rids.value());
    if (!children.ok()) return Error{children.error()};
    auto position = where(*container.value());
    // A refusal returns before the refresh, so the bars are rebuilt only after a successful
    // insert.
    auto inserted = plugins::insert_items(*container.value(), children.value(), position);
    if (!inserted.ok()) return Error{inserted.error()};
    refresh_menu_bars(app);
    return Json(nullptr);
  }

  Result<Json> append(Application& app, CommandRequest& request, const Args& args) {
    return put_items(app, request, args, [](const MenuNode& m) { return m.items.size(); });
  }

  Result<Json> prepend(Application& app, CommandRequest& request, const Args& args) {
    return put_items(app, request, args, [](const MenuNode&) { return std::size_t{0}; });
  }

  // The position is read before the container and the items, so when several arguments are bad the
  // error is about the position. It is passed on unchanged; the range is left to insert_items.
  Result<Json> insert(Application& app, CommandRequest& request, const Args& args) {
    auto position = args.required<std::uint32_t>("position");
    if (!position.ok()) return Error{position.error()};
    const std::size_t at = position.value();
    return put_items(app, request, args, [at](const MenuNode&) { return at; });
  }

  // Takes out a direct child only; an item deeper in a submenu must be removed from that submenu.
  // The node keeps its rid, so it can be inserted again.
  Result<Json> remove(Application& app, CommandRequest& request, const Args& args) {
    auto container = node_arg(app, request, args);
    if (!container.ok()) return Error{container.error()};
    auto item = node_arg(app, request, args, "item");
    if (!item.ok()) return Error{item.error()};
    auto& children = container.value()->items;
    // Compares pointers, not ids, so another node with the same id is not mistaken for this one.
    // At most the first match is erased.
    auto it = std::find(children.begin(), children.end(), item.value());
    if (it == children.end()) {
      return Error{plugins::describe_node(*item.value()) + " is not an item of " +
                   plugins::describe_node(*container.value())};
    }
    children.erase(it);
    refresh_menu_bars(app);
    return Json(nullptr);
  }

  // Answers the removed item, or null when there is none at that position.
  Result<Json> remove_at(Application& app, CommandRequest& request, const Args& args) {
    auto container = node_arg(app, request, args);
    if (!container.ok()) return Error{container.error()};
    auto position = args.required<std::uint32_t>("position");
    if (!position.ok()) return Error{position.error()};
    if (!container.value()->holds_items()) return Error{not_a(*container.value(), "a menu")};
    auto& children = container.value()->items;
    // With three items the valid positions are 0 to 2, so 3 gives null. The tree is unchanged
    // then, and no refresh is needed.
    if (position.value() >= children.size()) return Json(nullptr);
    // Holds the node past the erase, because the answer is built from it afterwards.
    auto removed = children[position.value()];
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(position.value()));
    refresh_menu_bars(app);
    return node_json(*removed);
  }

  // --- asking ---------------------------------------------------------------------------

  Result<Json> items(Application& app, CommandRequest& request, const Args& args) {
    auto container = node_arg(app, request, args);
    if (!container.ok()) return Error{container.error()};
    if (!container.value()->holds_items()) return Error{not_a(*container.value(), "a menu")};
    Json out = Json::array();
    for (const auto& child : container.value()->items) out.push_back(node_json(*child));
    return out;
  }

  Result<Json> get(Application& app, CommandRequest& request, const Args& args) {
    auto container = node_arg(app, request, args);
    if (!container.ok()) return Error{container.error()};
    auto id = args.required<std::string>("id");
    if (!id.ok()) return Error{id.error()};
    if (!container.value()->holds_items()) return Error{not_a(*container.value(), "a menu")};
    // An id that is not found is no error: the page gets null. A wrong rid or a container of the
    // wrong kind does fail.
    auto found = container.value()->find(id.value());
    return found ? node_json(*found) : Json(nullptr);
  }

  // --- item state -----------------------------------------------------------------------

  static Result<NodePtr> item_arg(Application& app, const CommandRequest& request,
                                  const Args& args) {
    auto node = node_arg(app, request, args);
    if (!node.ok()) return node;
    if (node.value()->kind == MenuKind::Menu) return Error{not_a(*node.value(), "a menu item")};
    return node;
  }

  // Only Check nodes pass, which matches new_node, where checked is stored for that kind alone.
  static Result<NodePtr> check_arg(Application& app, const CommandRequest& request,
                                   const Args& args) {
    auto node = node_arg(app, request, args);
    if (!node.ok()) return node;
    if (node.value()->kind != MenuKind::Check) return Error{not_a(*node.value(), "a check item")};
    return node;
  }

  Result<Json> is_checked(Application& app, CommandRequest& request, const Args& args) {
    auto node = check_arg(app, request, args);
    if (!node.ok()) return Error{node.error()};
    return Json(node.value()->checked);
  }

  Result<Json> set_checked(Application& app, CommandRequest& request, const Args& args) {
    auto node = check_arg(app, request, args);
    if (!node.ok()) return Error{node.error()};
    auto checked = args.required<bool>("checked");
    if (!checked.ok()) return Error{checked.error()};
    // The argument is already checked at this point, so a missing or wrong value leaves the old
    // state in place. The tree is written before the refresh, because the bars are rebuilt from
    // it.
    node.value()->checked = checked.value();
    refresh_menu_bars(app);
    return Json(nullptr);
  }

  // Reports the node's own flag; the state of a submenu around it is not taken into account.
  Result<Json> is_enabled(Application& app, CommandRequest& request, const Args& args) {
    auto node = item_arg(app, request, args);
    if (!node.ok()) return Error{node.error()};
    return Json(node.value()->enabled);
  }

  Result<Json> set_enabled(Application& app, CommandRequest& request, const Args& args) {
    auto node = item_arg(app, request, args);
    if (!node.ok()) return Error{node.error()};
    auto enabled = args.required<bool>("enabled");
    if (!enabled.ok()) return Error{enabled.error()};
    // Stored on the node, so the setting outlives the widgets that the refresh throws away.
    node.value()->enabled = enabled.value();
    refresh_menu_bars(app);
    return Json(nullptr);
  }

  // An empty text on a Predefined item means that the built-in one applies, so that is what is
  // answered. Other kinds answer an empty string as it is.
  Result<Json> text(Application& app, CommandRequest& request, const Args& args) {
    auto node = item_arg(app, request, args);
    if (!node.ok()) return Error{node.error()};
    const MenuNode& item = *node.value();
    if (item.kind == MenuKind::Predefined && item.text.empty()) {
      return Json(std::string(plugins::predefined_text(item.predefined)));
    }
    return Json(item.text);
  }

  Result<Json> set_text(Application& app, CommandRequest& request, const Args& args) {
    auto node = item_arg(app, request, args);
    if (!node.ok()) return Error{node.error()};
    auto new_text = args.required<std::string>("text");
    if (!new_text.ok()) return Error{new_text.error()};
    // Setting an empty text on a Predefined item brings the built-in text back in the answer of
    // the text command.
    node.value()->text = new_text.value();
    refresh_menu_bars(app);
    return Json(nullptr);
  }

  Result<Json> set_accelerator(Application& app, CommandRequest& request, const Args& args) {
    auto node = item_arg(app, request, args);
    if (!node.ok()) return Error{node.error()};
    // item_arg lets a Submenu through, so this kind has to be turned away separately.
    if (node.value()->kind == MenuKind::Submenu) {
      return Error{not_a(*node.value(), "an item that can have an accelerator")};
    }
    auto accelerator = args.optional<std::string>("accelerator");
    if (!accelerator.ok()) return Error{accelerator.error()};
    // Leaving the accelerator out removes the current one; there is no separate command for that.
    if (!accelerator.value()) {
      node.value()->accelerator.reset();
    } else {
      auto parsed = plugins::parse_accelerator(*accelerator.value());
      // Returns before the assignment, so text that cannot be parsed leaves the old accelerator in
      // force.
      if (!parsed.ok()) return Error{parsed.error()};
      node.value()->accelerator = std::move(parsed).value();
    }
    refresh_menu_bars(app);
    return Json(nullptr);
  }

  // Replaces the icon of an Icon item, or clears it when no icon is given. The image is resolved
  // before the node is written, so a bad rid keeps the old icon.
  Result<Json> set_icon(Application& app, CommandRequest& request, const Args& args) {
    auto node = node_arg(app, request, args);
    if (!node.ok()) return Error{node.error()};
    if (node.value()->kind != MenuKind::Icon) return Error{not_a(*node.value(), "an icon item")};
    auto icon_rid = args.optional<std::uint32_t>("icon");
    if (!icon_rid.ok()) return Error{icon_rid.error()};
    if (!icon_rid.value()) {
      node.value()->icon.reset();
    } else {
      auto image =
          plugins::lookup_resource<plugins::ImageResource>(app, request, *icon_rid.value());
      if (!image.ok()) return Error{image.error()};
      node.value()->icon = image.value()->data();
    }
    refresh_menu_bars(app);
    return Json(nullptr);
  }

  // --- showing --------------------------------------------------------------------------

  Result<Json> popup(Application& app, CommandRequest& request, const Args& args) {
    auto node = node_arg(app, request, args);
    if (!node.ok()) return Error{node.error()};
    if (!node.value()->holds_items()) return Error{not_a(*node.value(), "a menu")};
    auto target = plugins::target_window(app, request, args);
    if (!target.ok()) return Error{target.error()};
    auto at = args.optional<Json>("at");
    if (!at.ok()) return Error{at.error()};

    GtkWindow* window = target.value().window;
    // A window that is not realized has no GdkWindow, and an unmapped one is not on screen; the
    // popup needs both as its anchor.
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (native == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) {
      return Error{"window `" + target.value().label + "` is not shown"};
    }
    // A rectangle of one logical pixel serves as the anchor point. It stays at the window's top
    // left corner when no pointer device is found below.
    GdkRectangle rect{0, 0, 1, 1};
    if (at.value()) {
      InvokePayload point = *at.value();
      Args xy("popup", point);
      if (!at.value()->is_object()) {
        return Error{
            args.frame("at", "invalid type: " + describe_json(*at.value()) + ", expected a map")};
      }
      auto x = xy.required<double>("x");
      if (!x.ok()) return Error{x.error()};
      auto y = xy.required<double>("y");
      if (!y.ok()) return Error{y.error()};
      // The page gives physical pixels inside the window; GTK places in logical ones.
      const int scale = plugins::window_scale(window);
      // The cast drops the fraction: 301 physical pixels at scale 2 are 150.5 logical ones and
      // become 150.
      rect.x = static_cast<int>(x.value() / scale);
      rect.y = static_cast<int>(y.value() / scale);
    } else {
      GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(native));
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      // Gives the position relative to native, the same origin that the rectangle is measured
      // from.
      if (pointer) gdk_window_get_device_position(native, pointer, &rect.x, &rect.y, nullptr);
    }

    GtkWidget* menu = gtk_menu_new();
    // The widgets get a weak reference to the application, so an open menu does not keep it alive.
    // No accelerator group is passed, unlike for a menu bar.
    plugins::fill_menu_shell(GTK_MENU_SHELL(menu), *node.value(),
                             {app.weak_from_this(), target.value().label}, nullptr);
    gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(window), nullptr);
    // Dropped once closed; later, so the activated item's handler runs first.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                       // The unary plus above turns the lambda into a plain function pointer,
                       // which G_CALLBACK needs. The idle callback then destroys the menu from the
                       // main loop, outside the emission of the signal.
                       g_idle_add_full(
                           G_PRIORITY_DEFAULT_IDLE,
                           [](gpointer data) -> gboolean {
                             gtk_widget_destroy(GTK_WIDGET(data));
                             // Runs once; keeping the source would destroy the same widget again.
                             return G_SOURCE_REMOVE;
                           },
                           shell, nullptr);
                     }),
                     nullptr);
    gtk_widget_show_all(menu);
    // The two equal corners put the menu's top left corner on that of the rectangle.
    gtk_menu_popup_at_rect(GTK_MENU(menu), native, &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
    if (!gtk_widget_get_mapped(menu)) {
      // GTK does not show a menu that could not grab the pointer and keyboard.
      gtk_widget_destroy(menu);
      return Error{"the menu could not be shown"};
    }
    return Json(nullptr);
  }

  // Gives one window its own menu bar, replacing an earlier menu under the same label. Only a Menu
  // is accepted, not a Submenu.
  Result<Json> set_as_window_menu(Application& app, CommandRequest& request, const Args& args) {
    auto node = node_arg(app, request, args);
    if (!node.ok()) return Error{node.error()};
    if (node.value()->kind != MenuKind::Menu) return Error{not_a(*node.value(), "a menu")};
    auto target = plugins::target_window(app, request, args);
    if (!target.ok()) return Error{target.error()};
    window_menus_[target.value().label] = node.value();
    // The bar must exist before the refresh, because the refresh drops entries of windows that
    // have none.
    install_menu_bar(target.value().window);
    refresh_menu_bars(app);
    return Json(nullptr);
  }

  // A Linux desktop has no menu bar of the application as a whole: every open window
  // gets the menu as its menu bar.
  Result<Json> set_as_app_menu(Application& app, CommandRequest& request, const Args& args) {
    auto node = node_arg(app, request, args);
    if (!node.ok()) return Error{node.error()};
    if (node.value()->kind != MenuKind::Menu) return Error{not_a(*node.value(), "a menu")};
    // Covers the windows open at this moment. They share one node, so a later change to it shows
    // in all their bars, and a menu set earlier for a single window is replaced.
    for (const auto& label : app.window_labels()) {
      GtkWindow* window = app.native_window(label);
      // A label without a native window gets no entry, as there is nothing to put a bar into.
      if (window == nullptr) continue;
      window_menus_[label] = node.value();
      install_menu_bar(window);
    }
    refresh_menu_bars(app);
    return Json(nullptr);
  }

  // Puts an empty menu bar above the window's content, once per window.
  static void install_menu_bar(GtkWindow* window) {
    // The stored bar is the mark that the window is done. Without this check each new menu would
    // wrap the content in a further box.
    if (g_object_get_data(G_OBJECT(window), kMenuBarKey) != nullptr) return;
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* bar = gtk_menu_bar_new();
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    // A GtkWindow holds a single child, so the old content has to leave before the box can be
    // added.
    if (GtkWidget* content = gtk_bin_get_child(GTK_BIN(window))) {
      auto keep = base::ref_gref(content);  // alive while it moves into the box
      // Removing drops the window's reference, which may be the last one; keep bridges the gap
      // until the box holds its own.
      gtk_container_remove(GTK_CONTAINER(window), content);
      // The content expands and fills, while the bar above it keeps its natural height.
      gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);
    }
    gtk_container_add(GTK_CONTAINER(window), box);
    // Box and bar are shown one by one, because show_all would also reveal widgets in the content
    // that are hidden on purpose.
    gtk_widget_show(box);
    gtk_widget_show(bar);
    // No destroy function is given: the box owns the bar, and this is only a way to find it again.
    g_object_set_data(G_OBJECT(window), kMenuBarKey, bar);
  }

  // Menu bars are made anew from their trees after every change.
  void refresh_menu_bars(Application& app) {
    for (auto it = window_menus_.begin(); it != window_menus_.end();) {
      GtkWindow* window = app.native_window(it->first);
      auto* bar = window ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kMenuBarKey))
                         : nullptr;
      if (bar == nullptr) {
        // Must come before the next line, since it->first is gone once the entry is erased.
        accel_groups_.erase(it->first);
        // erase returns the next entry, so the loop goes on without ++it; stepping the erased
        // iterator would be invalid.
        it = window_menus_.erase(it);
        continue;
      }
      // Emptied first, or the new items would be added behind the old ones.
      gtk_container_foreach(
          GTK_CONTAINER(bar), [](GtkWidget* child, gpointer) { gtk_widget_destroy(child); },
          nullptr);
      // The old group has to leave the window, or accelerators of the previous build would stay
      // attached beside the new ones. On the first build there is none.
      if (auto old = accel_groups_.find(it->first); old != accel_groups_.end()) {
        gtk_window_remove_accel_group(window, old->second.get());
      }
      // A fresh group for each build holds just the accelerators of the current tree. The window
      // takes its own reference when the group is added.
      auto group = base::adopt_gref(gtk_accel_group_new());
      gtk_window_add_accel_group(window, group.get());
      plugins::fill_menu_shell(GTK_MENU_SHELL(bar), *it->second, {app.weak_from_this(), it->first},
                               group.get());
      // Kept so that the next refresh can take this very group off the window.
      accel_groups_[it->first] = std::move(group);
      // New widgets start hidden, so the items need this after each rebuild.
      gtk_widget_show_all(bar);
      ++it;
    }
  }

  // The last number used for a generated id. It only goes up, so the id of a removed node is not
  // handed out again.
  std::uint64_t next_id_ = 0;
  // Main thread only, like invoke.
  std::map<std::string, NodePtr> window_menus_;
  // Keyed by window label like window_menus_, and holds the group of the latest build. Both
  // entries are dropped together in refresh_menu_bars.
  std::map<std::string, base::GRef<GtkAccelGroup>> accel_groups_;
};

}  // namespace

// The class sits in an unnamed namespace, so other source files create it through this function
// and see only the Plugin interface.
std::unique_ptr<Plugin> make_menu_plugin() { return std::make_unique<MenuPlugin>(); }

}  // namespace ostel::fw
