/*
 * Turns WebKit's asynchronous script call into a blocking one: call_in_page() packs the arguments,
 * starts the call and turns the loop until on_call_done() has filled the shared Call or the
 * time-out passes. The answer is copied out either way, with finished telling which came first.
 */
#include "tests/support/page_driver.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "base/glib_ptr.h"
#include "tests/support/loop_runner.h"

namespace ostel::test {
namespace {

struct Call {
  bool done = false;
  ScriptAnswer answer;
};

// The call's state is shared with the callback, so a call that outlasts the time-out lands
// in state that still lives.
void on_call_done(GObject* view, GAsyncResult* result, gpointer data) {
  // Takes back the heap-allocated shared_ptr that call_in_page() passed as data, so this reference
  // ends with the callback.
  std::unique_ptr<std::shared_ptr<Call>> held(static_cast<std::shared_ptr<Call>*>(data));
  Call& call = **held;
  base::GErrorPtr error;
  auto value = base::adopt_gref(webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(view), result, error.out()));
  if (!value) {
    const std::string message = error.message();
    // A failure without a message still sets error, so it can't be taken for an answer.
    call.answer.error = message.empty() ? "?" : message;
  } else if (jsc_value_is_undefined(value.get())) {
    call.answer.undefined = true;
  } else {
    // A string fills both fields: for abc, string holds abc and json holds it with its quotes.
    if (jsc_value_is_string(value.get())) {
      base::GCharPtr text(jsc_value_to_string(value.get()));
      call.answer.string = text.str();
    }
    base::GCharPtr json(jsc_value_to_json(value.get(), 0));
    if (json) call.answer.json = json.str();
  }
  call.done = true;
}

}  // namespace

ScriptAnswer call_in_page(WebKitWebView* view, const std::string& body,
                          const std::map<std::string, std::string>& string_args, int timeout_ms) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  for (const auto& [name, text] : string_args) {
    g_variant_builder_add(&arguments, "{sv}", name.c_str(), g_variant_new_string(text.c_str()));
  }
  auto call = std::make_shared<Call>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
      on_call_done, new std::shared_ptr<Call>(call));
  call->answer.finished = run_until([&] { return call->done; }, timeout_ms);
  return call->answer;
}

}  // namespace ostel::test
