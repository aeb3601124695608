#include "src/main/dispatcher.h"

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "framework/application.h"
#include "framework/runtime.h"
#include "src/common/addresses.h"
#include "src/main/command_args.h"
#include "src/main/speech.h"
#include "src/main/update_commands.h"
#include "src/main/update_slot.h"
#include "src/main/window_commands.h"
#include "src/signin/signin_commands.h"

namespace ostel::shell {
namespace {

using fw::Json;

// The inputs that a command receives besides its page arguments.
struct CommandInputs {
  std::optional<fw::WebviewWindow> window;
  std::string caller_address;  // the calling document's, as the channel admitted it
  std::shared_ptr<fw::Application> app;
  std::shared_ptr<UpdateSlot> update_slot;
};

struct CommandCall {
  const CommandSpec& spec;
  const CommandArgs& args;
  CommandInputs& inputs;
};

// A command body: its success value or its failure text. The runner answers with it.
using CommandBody = fw::Result<Json> (*)(CommandCall&);

fw::Result<CommandInputs> supply_inputs(const CommandSpec& spec,
                                        const fw::CommandRequest& request) {
  CommandInputs inputs;
  for (Input input : spec.inputs) {
    switch (input) {
      case Input::calling_window:
        if (!request.window) return fw::Error{std::string(kNotAWebviewWindow)};
        inputs.window = request.window;
        inputs.caller_address = request.caller_address;
        break;
      case Input::application:
        if (request.window) inputs.app = request.window->app();
        if (!inputs.app) return fw::Error{"the application is no longer running"};
        break;
      case Input::update_slot:
        if (!inputs.app && request.window) inputs.app = request.window->app();
        if (inputs.app) inputs.update_slot = inputs.app->state<UpdateSlot>();
        if (!inputs.update_slot) return fw::Error{"the update state is not registered"};
        break;
    }
  }
  return inputs;
}

// Supplies the inputs, reads the arguments, runs the body and answers: exactly once, also
// when the body throws.
void run_command(const CommandSpec& spec, CommandBody body, fw::CommandRequest& request) {
  try {
    auto inputs = supply_inputs(spec, request);
    if (!inputs) return request.responder.reject(inputs.error());
    auto args = read_args(spec, request.payload);
    if (!args) return request.responder.reject(args.error());
    CommandCall call{spec, args.value(), inputs.value()};
    auto answer = body(call);
    if (answer) return request.responder.resolve(std::move(answer).value());
    request.responder.reject(answer.error());
  } catch (const std::exception& e) {
    if (!request.responder.answered()) {
      request.responder.reject("command " + std::string(spec.name) + " failed: " + e.what());
    }
  } catch (...) {
    if (!request.responder.answered()) {
      request.responder.reject("command " + std::string(spec.name) + " failed");
    }
  }
}

// --- bodies -----------------------------------------------------------------------------

fw::Result<Json> speech_available(CommandCall&) { return Json(tts_available()); }

fw::Result<Json> speech_speak(CommandCall& call) {
  auto spoken = tts_speak(call.args.text("text").value_or(""), call.args.text("lang"),
                          call.args.f32("rate").value_or(1.0f));
  if (!spoken) return fw::Error{spoken.error()};
  return Json(nullptr);
}

fw::Result<Json> speech_stop(CommandCall&) {
  tts_stop();
  return Json(nullptr);
}

// ostel_gate_open and ostel_gate_show: show the main window for its own page.
fw::Result<Json> gate(CommandCall& call) {
  const fw::WebviewWindow& window = *call.inputs.window;
  if (!is_own_main_page(window.label(), call.inputs.caller_address))
    return fw::Error{"gate: not the application's own page"};
  auto shown = window.show();
  if (!shown) return fw::Error{shown.error()};
  return Json(nullptr);
}

// An acknowledgement only.
fw::Result<Json> app_ready(CommandCall& call) {
  if (!is_own_main_page(call.inputs.window->label(), call.inputs.caller_address)) {
    return fw::Error{"ready: not the application's own page"};
  }
  return Json(nullptr);
}

fw::Result<Json> answer_null(const fw::Result<void>& done) {
  if (!done) return fw::Error{done.error()};
  return Json(nullptr);
}

fw::Result<Json> window_ctl_command(CommandCall& call) {
  return answer_null(window_ctl(*call.inputs.window, call.args.text("op").value_or(""),
                                call.args.f64("width"), call.args.f64("height")));
}

fw::Result<Json> open_window_command(CommandCall& call) {
  return answer_null(open_window(*call.inputs.app, call.args.text("url").value_or(""),
                                 call.args.f64("width"), call.args.f64("height"),
                                 call.args.text("label"), call.args.text("title")));
}

fw::Result<Json> open_app_window_command(CommandCall& call) {
  return answer_null(open_app_window(call.args.text("url").value_or("")));
}

// The commands whose bodies exist. A command of the table that has no entry here (the
// self-update and sign-in commands, until their issues land) is declined by
// dispatch_invoke, so the page gets the framework's "Command {} not found" rather than
// an answer that pretends. Each of those issues adds its bodies here.
const std::map<std::string_view, CommandBody>& command_bodies() {
  static const std::map<std::string_view, CommandBody> bodies = {
      {"tts_available", speech_available},
      {"tts_speak", speech_speak},
      {"tts_stop", speech_stop},
      {"ostel_gate_open", gate},
      {"ostel_gate_show", gate},
      {"ostel_app_ready", app_ready},
      {"ostel_window_ctl", window_ctl_command},
      {"ostel_open_window", open_window_command},
      {"ostel_open_app_window", open_app_window_command},
      {"ostel_update_begin",
       [](CommandCall& c) {
         return ostel_update_begin(*c.inputs.update_slot, c.args.text("filename").value_or(""),
                                   c.args.u64("total"));
       }},
      {"ostel_update_chunk",
       [](CommandCall& c) {
         return ostel_update_chunk(*c.inputs.app, *c.inputs.update_slot,
                                   c.args.text("data").value_or(""));
       }},
      {"ostel_update_install",
       [](CommandCall& c) { return ostel_update_install(c.inputs.app, *c.inputs.update_slot); }},
      {"ostel_signin_state",
       [](CommandCall& c) {
         return signin_state_command(*c.inputs.window, c.inputs.caller_address);
       }},
      {"ostel_signin_mint",
       [](CommandCall& c) {
         return signin_mint_command(*c.inputs.window, c.inputs.caller_address,
                                    c.args.text("access").value_or(""));
       }},
      {"ostel_signin_share",
       [](CommandCall& c) {
         return signin_share_command(*c.inputs.window, c.inputs.caller_address,
                                     c.args.text("ticket").value_or(""));
       }},
      {"ostel_signin_forget", [](CommandCall&) { return signin_forget_command(); }},
      {"ostel_signin_forget_here",
       [](CommandCall& c) {
         return signin_forget_here_command(*c.inputs.window, c.inputs.caller_address);
       }},
  };
  return bodies;
}

}  // namespace

bool dispatch_invoke(fw::CommandRequest request) {
  const CommandSpec* spec = find_command(request.command);
  if (spec == nullptr) return false;
  const auto& bodies = command_bodies();
  auto body = bodies.find(spec->name);
  if (body == bodies.end()) return false;

  if (spec->mode == RunMode::on_main_thread) {
    run_command(*spec, body->second, request);
    return true;
  }
  // The runtime takes copyable tasks; the request (with its one-shot responder) travels
  // behind a shared pointer. A task the runtime drops unrun releases the request, and the
  // responder's sink then answers the page.
  auto shared = std::make_shared<fw::CommandRequest>(std::move(request));
  fw::Runtime::get().spawn([spec, fn = body->second, shared] { run_command(*spec, fn, *shared); });
  return true;
}

bool invoke_handler_entry(fw::CommandRequest request) {
  return dispatch_invoke(std::move(request));
}

}  // namespace ostel::shell
