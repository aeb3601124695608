#include "src/main/command_args.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace ostel::shell {
namespace {

using fw::Json;

constexpr std::array<Input, 1> kWindow = {Input::calling_window};
constexpr std::array<Input, 1> kApplication = {Input::application};
constexpr std::array<Input, 1> kSlot = {Input::update_slot};
constexpr std::array<Input, 2> kApplicationAndSlot = {Input::application, Input::update_slot};

constexpr std::array<ArgSpec, 3> kSpeakArgs = {{
    {"text", ArgType::text, true},
    {"lang", ArgType::text, false},
    {"rate", ArgType::f32, false},
}};
constexpr std::array<ArgSpec, 3> kWindowCtlArgs = {{
    {"op", ArgType::text, true},
    {"width", ArgType::f64, false},
    {"height", ArgType::f64, false},
}};
constexpr std::array<ArgSpec, 5> kOpenWindowArgs = {{
    {"url", ArgType::text, true},
    {"width", ArgType::f64, false},
    {"height", ArgType::f64, false},
    {"label", ArgType::text, false},
    {"title", ArgType::text, false},
}};
constexpr std::array<ArgSpec, 1> kUrlArg = {{{"url", ArgType::text, true}}};
constexpr std::array<ArgSpec, 2> kUpdateBeginArgs = {{
    {"filename", ArgType::text, true},
    {"total", ArgType::u64, false},
}};
constexpr std::array<ArgSpec, 1> kDataArg = {{{"data", ArgType::text, true}}};
constexpr std::array<ArgSpec, 1> kAccessArg = {{{"access", ArgType::text, true}}};
constexpr std::array<ArgSpec, 1> kTicketArg = {{{"ticket", ArgType::text, true}}};

constexpr auto kInline = RunMode::on_main_thread;
constexpr auto kTask = RunMode::task;

const std::array<CommandSpec, 17> kCommands = {{
    {"tts_available", {}, {}, kInline},
    {"tts_speak", {}, kSpeakArgs, kInline},
    {"tts_stop", {}, {}, kInline},
    {"ostel_gate_open", kWindow, {}, kInline},
    {"ostel_gate_show", kWindow, {}, kInline},
    {"ostel_app_ready", kWindow, {}, kInline},
    {"ostel_window_ctl", kWindow, kWindowCtlArgs, kTask},
    {"ostel_open_window", kApplication, kOpenWindowArgs, kTask},
    {"ostel_open_app_window", {}, kUrlArg, kInline},
    {"ostel_update_begin", kSlot, kUpdateBeginArgs, kInline},
    {"ostel_update_chunk", kApplicationAndSlot, kDataArg, kInline},
    {"ostel_update_install", kApplicationAndSlot, {}, kInline},
    {"ostel_signin_state", kWindow, {}, kInline},
    {"ostel_signin_mint", kWindow, kAccessArg, kTask},
    {"ostel_signin_share", kWindow, kTicketArg, kTask},
    {"ostel_signin_forget", {}, {}, kTask},
    {"ostel_signin_forget_here", kWindow, {}, kTask},
}};

std::string_view expected_name(ArgType type) {
  switch (type) {
    case ArgType::text:
      return "a string";
    case ArgType::f64:
      return "f64";
    case ArgType::f32:
      return "f32";
    case ArgType::u64:
      return "u64";
  }
  return "a value";
}

// Reads one present value by its argument's type; the type-mismatch reason otherwise.
fw::Result<CommandArgs::Value> read_value(const ArgSpec& spec, const Json& value) {
  auto mismatch = [&] {
    return fw::Error{invalid_type_text(fw::describe_json(value), expected_name(spec.type))};
  };
  switch (spec.type) {
    case ArgType::text:
      if (!value.is_string()) return mismatch();
      return CommandArgs::Value(value.get<std::string>());
    case ArgType::f64:
      if (!value.is_number()) return mismatch();
      return CommandArgs::Value(value.get<double>());
    case ArgType::f32:
      if (!value.is_number()) return mismatch();
      return CommandArgs::Value(static_cast<float>(value.get<double>()));
    case ArgType::u64:
      if (value.is_number_unsigned()) return CommandArgs::Value(value.get<std::uint64_t>());
      if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return CommandArgs::Value(static_cast<std::uint64_t>(value.get<std::int64_t>()));
      }
      return mismatch();
  }
  return mismatch();
}

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& spec : kCommands) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

template <class T>
std::optional<T> CommandArgs::get(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (const T* v = std::get_if<T>(&it->second)) return *v;
  return std::nullopt;
}

std::optional<std::string> CommandArgs::text(std::string_view key) const {
  return get<std::string>(key);
}
std::optional<double> CommandArgs::f64(std::string_view key) const { return get<double>(key); }
std::optional<float> CommandArgs::f32(std::string_view key) const { return get<float>(key); }
std::optional<std::uint64_t> CommandArgs::u64(std::string_view key) const {
  return get<std::uint64_t>(key);
}

fw::Result<CommandArgs> read_args(const CommandSpec& spec, const fw::InvokePayload& payload) {
  CommandArgs args;
  if (spec.args.empty()) return args;  // the payload is ignored, whatever it is
  const Json* object = std::get_if<Json>(&payload);
  for (const ArgSpec& arg : spec.args) {
    auto fail = [&](const std::string& reason) {
      return fw::Error{invalid_args_text(arg.key, spec.name, reason)};
    };
    if (object == nullptr) return fail(bytes_payload_text(spec.name, arg.key));
    const Json* value = nullptr;
    if (object->is_object()) {
      auto it = object->find(std::string(arg.key));
      if (it != object->end()) value = &*it;
    }
    if (value == nullptr || (value->is_null() && !arg.required)) {
      if (arg.required) return fail(missing_key_text(spec.name, arg.key));
      continue;
    }
    auto read = read_value(arg, *value);
    if (!read) return fail(read.error());
    args.set(arg.key, std::move(read).value());
  }
  return args;
}

}  // namespace ostel::shell
