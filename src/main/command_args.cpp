/*
 * Finds one argument in a command's payload and converts it to one of four types. find_arg hands
 * out a pointer into the payload and read_page_value reads through it, so the payload must stay
 * alive and unchanged between the two. find_arg's errors are already framed with key and command,
 * while a type mismatch is only the bare reason that read_arg frames.
 */
#include "src/main/command_args.h"

namespace ostel::shell {
namespace {

using fw::Json;

template <PageValue T>
constexpr std::string_view expected_name() {
  if constexpr (std::same_as<T, std::string>) return "a string";
  if constexpr (std::same_as<T, double>) return "f64";
  if constexpr (std::same_as<T, float>) return "f32";
  if constexpr (std::same_as<T, std::uint64_t>) return "u64";
}

template <PageValue T>
fw::Error mismatch(const Json& value) {
  return fw::Error{fw::invalid_type_text(fw::describe_json(value), expected_name<T>())};
}

}  // namespace

fw::Result<Json*> find_arg(std::string_view command, std::string_view key, bool required,
                           fw::InvokePayload& payload) {
  // A payload that is not JSON fails here even for an optional argument.
  Json* object = std::get_if<Json>(&payload);
  if (object == nullptr) {
    return fw::Error{fw::invalid_args_text(key, command, fw::bytes_payload_text(command, key))};
  }
  Json* value = nullptr;
  // JSON of another shape, such as an array, counts as having no keys: optional arguments are then
  // not given and required ones fail.
  if (object->is_object()) {
    auto it = object->find(std::string(key));
    if (it != object->end()) value = &*it;
  }
  if (value == nullptr && required) {
    return fw::Error{fw::invalid_args_text(key, command, fw::missing_key_text(command, key))};
  }
  // A required text that is JSON null is read, and fails as a type mismatch.
  if (value != nullptr && value->is_null() && !required) return nullptr;
  return value;
}

template <>
fw::Result<std::string> read_page_value<std::string>(Json& value) {
  if (!value.is_string()) return mismatch<std::string>(value);
  // Moves the text out of the payload, so a second read of this member would not find it.
  return std::move(value.get_ref<std::string&>());
}

template <>
fw::Result<double> read_page_value<double>(Json& value) {
  if (!value.is_number()) return mismatch<double>(value);
  return value.get<double>();
}

template <>
fw::Result<float> read_page_value<float>(Json& value) {
  if (!value.is_number()) return mismatch<float>(value);
  return static_cast<float>(value.get<double>());
}

template <>
fw::Result<std::uint64_t> read_page_value<std::uint64_t>(Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A signed 5 is accepted, while -1 and the float 5.0 end in the mismatch.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return mismatch<std::uint64_t>(value);
}

}  // namespace ostel::shell
