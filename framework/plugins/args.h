// Typed reading of a plugin command's arguments: members of one JSON object, by name.
// Failures carry the frame "invalid args `{key}` for command `{command}`: {reason}".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/arg_texts.h"
#include "framework/command_request.h"
#include "framework/result.h"

namespace ostel::fw::plugins {

using fw::describe_json;

// Converts one JSON value to T; the error is the bare reason, without the frame.
// Supported: Json (any value), bool, std::string, double, std::int64_t, std::uint32_t,
// std::uint8_t, std::vector of any of these.
template <class T>
Result<T> convert_json(const Json& value);

class Args {
 public:
  Args(std::string_view command, const InvokePayload& payload)
      : command_(command), payload_(payload) {}

  // A member that must be present and not null.
  template <class T>
  Result<T> required(std::string_view key) const {
    auto found = lookup(key);
    if (!found.ok()) return Error{found.error()};
    if (found.value() == nullptr || found.value()->is_null()) {
      return Error{frame(key, missing_key_text(command_, key))};
    }
    auto converted = convert_json<T>(*found.value());
    if (!converted.ok()) return Error{frame(key, converted.error())};
    return std::move(converted).value();
  }

  // A member that may be absent or null: then nothing.
  template <class T>
  Result<std::optional<T>> optional(std::string_view key) const {
    auto found = lookup(key);
    if (!found.ok()) return Error{found.error()};
    if (found.value() == nullptr || found.value()->is_null()) return std::optional<T>{};
    auto converted = convert_json<T>(*found.value());
    if (!converted.ok()) return Error{frame(key, converted.error())};
    return std::optional<T>{std::move(converted).value()};
  }

  const std::string& command() const { return command_; }
  std::string frame(std::string_view key, std::string_view reason) const;

 private:
  // The member, nullptr when absent; an error for a bytes payload.
  Result<const Json*> lookup(std::string_view key) const;

  std::string command_;
  const InvokePayload& payload_;
};

}  // namespace ostel::fw::plugins
