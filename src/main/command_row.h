// One row of the command table: the command's name, what the framework supplies to it, its
// page arguments, whether it runs inline or as a task, and its body. The body is a function
// whose parameters are exactly the row's inputs and then its arguments, so a row whose body
// does not take what the row declares does not compile.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>

#include "framework/application.h"
#include "framework/command_request.h"
#include "framework/result.h"
#include "framework/webview_window.h"
#include "src/main/command_args.h"
#include "src/main/update_slot.h"

namespace ostel::shell {

inline constexpr std::string_view kNotAWebviewWindow = "current webview is not a WebviewWindow";

// What the framework supplies besides the page's arguments; read before them.
enum class Input : std::uint8_t { calling_window, application, update_slot };

enum class RunMode : std::uint8_t {
  on_main_thread,  // inside dispatch_invoke, on the GTK main thread
  task,            // on the runtime's workers
};

// The calling window, with the calling document's address as the channel admitted it.
struct CallingPage {
  const fw::WebviewWindow& window;
  std::string_view address;
};

fw::Result<CallingPage> supply_calling_window(const fw::CommandRequest& request);
fw::Result<std::shared_ptr<fw::Application>> supply_application(const fw::CommandRequest& request);
fw::Result<std::shared_ptr<UpdateSlot>> supply_update_slot(const fw::CommandRequest& request);

// How each input is supplied and how a body receives it.
template <Input I>
struct InputKind;
template <>
struct InputKind<Input::calling_window> {
  using Param = const CallingPage&;
  static auto supply(const fw::CommandRequest& request) { return supply_calling_window(request); }
  static Param pass(const CallingPage& page) { return page; }
};
template <>
struct InputKind<Input::application> {
  using Param = const std::shared_ptr<fw::Application>&;
  static auto supply(const fw::CommandRequest& request) { return supply_application(request); }
  static Param pass(const std::shared_ptr<fw::Application>& app) { return app; }
};
template <>
struct InputKind<Input::update_slot> {
  using Param = UpdateSlot&;
  static auto supply(const fw::CommandRequest& request) { return supply_update_slot(request); }
  static Param pass(const std::shared_ptr<UpdateSlot>& slot) { return *slot; }
};

template <Input... I>
struct Inputs {};

template <class In, class A>
struct Command;

template <Input... I, class... A>
struct Command<Inputs<I...>, Args<A...>> {
  using Body = fw::Result<fw::Json> (*)(typename InputKind<I>::Param..., typename A::value_type...);
  std::string_view name;
  RunMode mode;
  Args<A...> args;
  Body body;

  // Supplies the inputs, reads the arguments and runs the body, stopping at the first
  // failure, which is then the answer.
  fw::Result<fw::Json> run(fw::CommandRequest& request) const {
    auto inputs = read_in_order([&] { return InputKind<I>::supply(request); }...);
    if (!inputs) return fw::Error{inputs.error()};
    auto read = read_args(name, args, request.payload);
    if (!read) return fw::Error{read.error()};
    return std::apply(
        [&](const auto&... input) {
          return std::apply(
              [&](auto&... arg) { return body(InputKind<I>::pass(input)..., std::move(arg)...); },
              read.value());
        },
        inputs.value());
  }
};

// The body's type follows from the inputs and arguments, so a lambda that takes anything
// else is refused here.
template <Input... I, class... A>
constexpr Command<Inputs<I...>, Args<A...>> command(
    std::string_view name, RunMode mode, Inputs<I...> /*inputs*/, Args<A...> args,
    typename Command<Inputs<I...>, Args<A...>>::Body body) {
  return {name, mode, args, body};
}

}  // namespace ostel::shell
