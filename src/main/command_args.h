// The shell's command table and the one typed argument reader that serves every command:
// what each command receives besides the page's arguments, which arguments it reads in
// which order and type, and whether it runs inline or as a task. Pure: no window needed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "framework/arg_texts.h"
#include "framework/ipc.h"
#include "framework/result.h"

namespace ostel::shell {

// How a page argument is read: a JSON string; any JSON number as a 64-bit float; any JSON
// number as a 32-bit float; a JSON integer of at least 0.
enum class ArgType : std::uint8_t { text, f64, f32, u64 };

struct ArgSpec {
  std::string_view key;
  ArgType type;
  bool required;
};

// What the framework supplies besides the page's arguments; read before them.
enum class Input : std::uint8_t { calling_window, application, update_slot };

enum class RunMode : std::uint8_t {
  on_main_thread,  // inside dispatch_invoke, on the GTK main thread
  task,            // on the runtime's workers
};

struct CommandSpec {
  std::string_view name;
  std::span<const Input> inputs;
  std::span<const ArgSpec> args;  // in reading order
  RunMode mode;
};

// The 17 commands the dispatcher answers.
std::span<const CommandSpec> command_table();

// The command whose name equals `name` byte for byte; nullptr for any other name.
const CommandSpec* find_command(std::string_view name);

// The page arguments that a command read. An optional argument that was absent or JSON
// null is not stored: the accessors answer nothing and the command's default applies.
class CommandArgs {
 public:
  using Value = std::variant<std::string, double, float, std::uint64_t>;

  std::optional<std::string> text(std::string_view key) const;
  std::optional<double> f64(std::string_view key) const;
  std::optional<float> f32(std::string_view key) const;
  std::optional<std::uint64_t> u64(std::string_view key) const;

  void set(std::string_view key, Value value) { values_[std::string(key)] = std::move(value); }

 private:
  template <class T>
  std::optional<T> get(std::string_view key) const;
  std::map<std::string, Value, std::less<>> values_;
};

// Reads the page arguments of `spec` from the payload, in the table's order, and stops at
// the first failure, whose text is the request's answer.
fw::Result<CommandArgs> read_args(const CommandSpec& spec, const fw::InvokePayload& payload);

// The failure texts of argument reading (shared with the framework's plugins).
using fw::bytes_payload_text;
using fw::invalid_args_text;
using fw::invalid_type_text;
using fw::missing_key_text;
inline constexpr std::string_view kNotAWebviewWindow = "current webview is not a WebviewWindow";

}  // namespace ostel::shell
