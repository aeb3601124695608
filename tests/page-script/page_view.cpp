#include "tests/page-script/page_view.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>

#include "page-script/page_script.h"

namespace ostel::test {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct CharsFree {
  void operator()(char* text) const { g_free(text); }
};

}  // namespace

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

bool run_main_loop_until(bool (*done)(void*), void* data, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Wakes the loop regularly, so the deadline is seen even when nothing else happens.
  guint ticker = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool finished = done(data);
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    finished = done(data);
  }
  g_source_remove(ticker);
  return finished;
}

PageView::PageView() : state_(std::make_unique<State>()) {
  state_->window = gtk_offscreen_window_new();
  state_->view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(state_->window), GTK_WIDGET(state_->view));
  gtk_widget_show_all(state_->window);
  g_signal_connect(state_->view, "decide-policy", G_CALLBACK(on_decide_policy), state_.get());
  g_signal_connect(state_->view, "load-changed", G_CALLBACK(on_load_changed), state_.get());
}

PageView::~PageView() {
  g_signal_handlers_disconnect_by_data(state_->view, state_.get());
  gtk_widget_destroy(state_->window);
}

void PageView::load(const std::string& address) {
  WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(state_->view);
  webkit_user_content_manager_remove_all_scripts(scripts);
  std::string source = prefix_ + "\n" + std::string(page_script::bridge_script());
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(scripts, script);
  webkit_user_script_unref(script);

  state_->pending_load = address;
  state_->loaded = false;
  webkit_web_view_load_html(state_->view, "<!doctype html><title>page</title>", address.c_str());
  bool loaded =
      run_main_loop_until([](void* s) { return static_cast<State*>(s)->loaded; }, state_.get());
  ASSERT_TRUE(loaded) << "page " << address << " did not load";
}

std::string PageView::run(const std::string& body, const std::string& text) {
  struct Call {
    bool done = false;
    std::string json;
  } call;
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "text", g_variant_new_string(text.c_str()));
  webkit_web_view_call_async_javascript_function(
      state_->view, body.c_str(), -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto* c = static_cast<Call*>(data);
        GError* error = nullptr;
        ObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, &error));
        if (!value) {
          c->json = std::string("error: ") + (error ? error->message : "?");
          g_clear_error(&error);
        } else if (jsc_value_is_undefined(value.get())) {
          c->json = "undefined";
        } else if (jsc_value_is_string(value.get())) {
          std::unique_ptr<char, CharsFree> string(jsc_value_to_string(value.get()));
          c->json = string.get();
        } else {
          std::unique_ptr<char, CharsFree> json(jsc_value_to_json(value.get(), 0));
          c->json = json ? json.get() : "(not JSON)";
        }
        c->done = true;
      },
      &call);
  bool done = run_main_loop_until([](void* c) { return static_cast<Call*>(c)->done; }, &call);
  EXPECT_TRUE(done) << "script did not finish: " << body;
  return call.json;
}

std::vector<std::string> PageView::take_navigations() {
  std::vector<std::string> taken;
  taken.swap(state_->navigations);
  return taken;
}

}  // namespace ostel::test
