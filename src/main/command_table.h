// The shell's command table: one row per command, with its name, inputs, page arguments,
// run mode and body. To add a command, add its row here and its name to the access tables
// (app-context/access_tables.h), or the access check refuses it before it gets here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "src/main/command_row.h"
#include "src/main/gate_commands.h"
#include "src/main/speech.h"
#include "src/main/update_commands.h"
#include "src/main/window_commands.h"
#include "src/signin/signin_commands.h"

namespace ostel::shell {

// Bridges commands that yield no value to the JSON answer the dispatcher needs: an error passes
// through unchanged, and success becomes JSON null, with which run_and_answer resolves the
// request.
inline fw::Result<fw::Json> answer_null(const fw::Result<void>& done) {
  if (!done) return fw::Error{done.error()};
  return fw::Json(nullptr);
}

// An inline row runs to its end inside dispatch_invoke, so a slow body there holds up the calling
// thread. A task row is handed to the runtime together with its request and answers later.
inline constexpr auto kInline = RunMode::on_main_thread;
inline constexpr auto kTask = RunMode::task;
// A body's parameters must follow its row: first the inputs in the listed order, then the page
// arguments. The row ostel_update_chunk lists application, update_slot and "data", so its body
// takes app, slot, data.
inline constexpr Inputs<> kNothing{};
inline constexpr Inputs<Input::calling_window> kWindow{};
inline constexpr Args<> kNoArgs{};

// A tuple rather than an array, because rows with different inputs and arguments have different
// types; code that walks the table therefore needs a generic callable. The rows live as long as
// the program, which is what lets dispatch_invoke capture a row by reference in a task that
// outlasts the call.
inline constexpr std::tuple kCommands{
    command("tts_available", kInline, kNothing, kNoArgs,
            []() -> fw::Result<fw::Json> { return fw::Json(tts_available()); }),
    command(
        "tts_speak", kInline, kNothing,
        Args{Required<std::string>{"text"}, Optional<std::string>{"lang"}, Optional<float>{"rate"}},
        [](std::string text, std::optional<std::string> lang, std::optional<float> rate) {
          // A missing rate becomes 1.0 here, while a missing lang goes on as an empty optional for
          // tts_speak to handle.
          return answer_null(tts_speak(text, lang, rate.value_or(1.0f)));
        }),
    command("tts_stop", kInline, kNothing, kNoArgs,
            []() -> fw::Result<fw::Json> {
              // Nothing is read back from the call, so the answer is null unless it throws, in
              // which case run_and_answer rejects the request.
              tts_stop();
              return fw::Json(nullptr);
            }),
    command("ostel_gate_open", kInline, kWindow, kNoArgs,
            [](const CallingPage& page) { return gate_command(page.window, page.address); }),
    command("ostel_gate_show", kInline, kWindow, kNoArgs,
            [](const CallingPage& page) { return gate_command(page.window, page.address); }),
    command("ostel_app_ready", kInline, kWindow, kNoArgs,
            [](const CallingPage& page) { return app_ready_command(page.window, page.address); }),
    command(
        "ostel_window_ctl", kTask, kWindow,
        Args{Required<std::string>{"op"}, Optional<double>{"width"}, Optional<double>{"height"}},
        [](const CallingPage& page, std::string op, std::optional<double> width,
           std::optional<double> height) {
          // No default size is filled in: an op sent without width or height reaches window_ctl
          // with empty optionals.
          return answer_null(window_ctl(page.window, op, width, height));
        }),
    command(
        "ostel_open_window", kTask, Inputs<Input::application>{},
        Args{Required<std::string>{"url"}, Optional<double>{"width"}, Optional<double>{"height"},
             Optional<std::string>{"label"}, Optional<std::string>{"title"}},
        [](const std::shared_ptr<fw::Application>& app, std::string url,
           std::optional<double> width, std::optional<double> height,
           std::optional<std::string> label, std::optional<std::string> title) {
          // Size, label and title may each be absent, and open_window receives that absence as it
          // is. The body owns its arguments by value, so the title can be moved out.
          return answer_null(open_window(*app, url, width, height, label, std::move(title)));
        }),
    command("ostel_open_app_window", kInline, kNothing, Args{Required<std::string>{"url"}},
            [](std::string url) { return answer_null(open_app_window(url)); }),
    command("ostel_update_begin", kInline, Inputs<Input::update_slot>{},
            Args{Required<std::string>{"filename"}, Optional<std::uint64_t>{"total"}},
            [](UpdateSlot& slot, std::string filename, std::optional<std::uint64_t> total) {
              // The three update rows work on one UpdateSlot, which setup_app registers before it
              // builds the main window. All of them run inline, so on the main thread their bodies
              // cannot overlap on the slot; turning one into a task would lose that.
              return ostel_update_begin(slot, filename, total);
            }),
    command("ostel_update_chunk", kInline, Inputs<Input::application, Input::update_slot>{},
            Args{Required<std::string>{"data"}},
            [](const std::shared_ptr<fw::Application>& app, UpdateSlot& slot, std::string data) {
              return ostel_update_chunk(*app, slot, data);
            }),
    command("ostel_update_install", kInline, Inputs<Input::application, Input::update_slot>{},
            kNoArgs,
            [](const std::shared_ptr<fw::Application>& app, UpdateSlot& slot) {
              // Passes the shared pointer itself, where the chunk row passes only a reference to
              // the application, so the callee can take a share of its ownership.
              return ostel_update_install(app, slot);
            }),
    command(
        "ostel_signin_state", kInline, kWindow, kNoArgs,
        [](const CallingPage& page) { return signin_state_command(page.window, page.address); }),
    command("ostel_signin_mint", kTask, kWindow, Args{Required<std::string>{"access"}},
            [](const CallingPage& page, std::string access) {
              return signin_mint_command(page.window, page.address, std::move(access));
            }),
    command("ostel_signin_share", kTask, kWindow, Args{Required<std::string>{"ticket"}},
            [](const CallingPage& page, std::string ticket) {
              return signin_share_command(page.window, page.address, std::move(ticket));
            }),
    command("ostel_signin_forget", kTask, kNothing, kNoArgs,
            []() { return signin_forget_command(); }),
    command("ostel_signin_forget_here", kTask, kWindow, kNoArgs,
            [](const CallingPage& page) {
              // Gets the caller's window and address, unlike ostel_signin_forget, whose body
              // receives nothing about the page that asked.
              return signin_forget_here_command(page.window, page.address);
            }),
};

// The rows' names, in table order.
inline constexpr auto kCommandNames = std::apply(
    [](const auto&... row) { return std::array<std::string_view, sizeof...(row)>{row.name...}; },
    kCommands);

// Compares each pair of names once by starting j after i: three rows give the pairs (0,1), (0,2)
// and (1,2). It is constexpr so that the assertion below can run it during the build.
constexpr bool names_are_distinct() {
  for (std::size_t i = 0; i < kCommandNames.size(); ++i) {
    for (std::size_t j = i + 1; j < kCommandNames.size(); ++j) {
      if (kCommandNames[i] == kCommandNames[j]) return false;
    }
  }
  return true;
}
// With a repeated name the later row could not be reached, since visit_command stops at the first
// match.
static_assert(names_are_distinct(), "two rows of the command table share a name");
// GCC does not take a function pointer's comparison for a constant expression under
// AddressSanitizer; every other tree checks it.
#ifndef __SANITIZE_ADDRESS__
static_assert(std::apply([](const auto&... row) { return ((row.body != nullptr) && ...); },
                         kCommands),
              "a row of the command table has no body");
#endif

// Calls f with the row whose name equals `name` byte for byte; false when no row has it.
template <class F>
bool visit_command(std::string_view name, F&& f) {
  // The fold over || tests rows in table order and stops at the first match: "tts_stop" fails on
  // the first two rows, matches the third, calls f once and skips the rest. The comma discards
  // what f returns, so f may return void and cannot turn a match into false. f must compile for
  // every row type, not just the one matched.
  return std::apply(
      [&](const auto&... row) { return ((row.name == name ? (f(row), true) : false) || ...); },
      kCommands);
}

// Calls f with every row, in table order.
template <class F>
void for_each_command(F&& f) {
  // A comma fold runs left to right and drops each result, so f cannot end the walk early except
  // by throwing.
  std::apply([&](const auto&... row) { (f(row), ...); }, kCommands);
}

}  // namespace ostel::shell
