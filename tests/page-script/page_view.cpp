/*
 * Drives a WebKitGTK view in an offscreen window, so that tests can load a blank page, run script
 * in it and see where the page tried to go. The class and its two signal handlers share one State.
 * load sets the expected address and clears the flag; the handlers let that address through,
 * record and refuse other navigation actions, and set the flag when loading ends. A load has to
 * come before run if the body needs the bridge script, and take_navigations empties what the
 * policy handler gathered.
 */
#include "tests/page-script/page_view.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "page-script/page_script.h"
#include "tests/support/loop_runner.h"
#include "tests/support/page_driver.h"

namespace ostel::test {

struct PageView::State {
  GtkWidget* window = nullptr;  // owns the view
  WebKitWebView* view = nullptr;
  std::string pending_load;
  bool loaded = false;
  std::vector<std::string> navigations;
};

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* state = static_cast<PageView::State*>(data);
  // FALSE hands new-window and response decisions to WebKit's default handling, so neither is
  // recorded here.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == state->pending_load) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  state->navigations.push_back(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<PageView::State*>(data)->loaded = true;
}

}  // namespace

PageView::PageView() : state_(std::make_unique<State>()) {
  state_->window = gtk_offscreen_window_new();
  state_->view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(state_->window), GTK_WIDGET(state_->view));
  gtk_widget_show_all(state_->window);
  g_signal_connect(state_->view, "decide-policy", G_CALLBACK(on_decide_policy), state_.get());
  g_signal_connect(state_->view, "load-changed", G_CALLBACK(on_load_changed), state_.get());
}

PageView::~PageView() {
  // Both handlers carry a raw pointer to the State, so they are cut off before the window's
  // teardown can emit anything.
  g_signal_handlers_disconnect_by_data(state_->view, state_.get());
  gtk_widget_destroy(state_->window);
}

void PageView::load(const std::string& address) {
  WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(state_->view);
  // Scripts stay with the content manager between loads; without this, a second load would run the
  // earlier prefix and bridge too.
  webkit_user_content_manager_remove_all_scripts(scripts);
  std::string source = prefix_ + "\n" + std::string(page_script::bridge_script());
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(scripts, script);
  webkit_user_script_unref(script);

  state_->pending_load = address;
  // A flag left true by the previous page would end the wait below at once.
  state_->loaded = false;
  webkit_web_view_load_html(state_->view, "<!doctype html><title>page</title>", address.c_str());
  bool loaded = run_until([this] { return state_->loaded; });
  ASSERT_TRUE(loaded) << "page " << address << " did not load";
}

std::string PageView::run(const std::string& body, const std::string& text) {
  ScriptAnswer answer = call_in_page(state_->view, body, {{"text", text}});
  EXPECT_TRUE(answer.finished) << "script did not finish: " << body;
  if (!answer.finished) return "";
  // Script errors come back as text, so a test compares them like results.
  if (answer.error) return "error: " + *answer.error;
  if (answer.undefined) return "undefined";
  if (answer.string) return *answer.string;
  return answer.json.empty() ? "(not JSON)" : answer.json;
}

std::vector<std::string> PageView::take_navigations() {
  std::vector<std::string> taken;
  taken.swap(state_->navigations);
  return taken;
}

}  // namespace ostel::test
