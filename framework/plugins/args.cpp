#include "framework/plugins/args.h"

#include <limits>
#include <type_traits>

namespace ostel::fw::plugins {

namespace {

std::string invalid_type(const Json& value, std::string_view expected) {
  return invalid_type_text(describe_json(value), expected);
}

template <class Int>
Result<Int> convert_integer(const Json& value, std::string_view expected) {
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      return static_cast<Int>(v);
    }
    return Error{"invalid value: integer `" + value.dump() + "`, expected " +
                 std::string(expected)};
  }
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if constexpr (std::is_signed_v<Int>) {
      return static_cast<Int>(v);  // Int is std::int64_t: every value fits
    } else {
      if (v >= 0 && static_cast<std::uint64_t>(v) <=
                        static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
        return static_cast<Int>(v);
      }
      return Error{"invalid value: integer `" + value.dump() + "`, expected " +
                   std::string(expected)};
    }
  }
  return Error{invalid_type(value, expected)};
}

template <class T>
struct Converter;

template <>
struct Converter<Json> {
  static Result<Json> run(const Json& value) { return value; }
};

template <>
struct Converter<bool> {
  static Result<bool> run(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    return Error{invalid_type(value, "a boolean")};
  }
};

template <>
struct Converter<std::string> {
  static Result<std::string> run(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    return Error{invalid_type(value, "a string")};
  }
};

template <>
struct Converter<double> {
  static Result<double> run(const Json& value) {
    if (value.is_number()) return value.get<double>();
    return Error{invalid_type(value, "f64")};
  }
};

template <>
struct Converter<std::int64_t> {
  static Result<std::int64_t> run(const Json& value) {
    return convert_integer<std::int64_t>(value, "i64");
  }
};

template <>
struct Converter<std::uint32_t> {
  static Result<std::uint32_t> run(const Json& value) {
    return convert_integer<std::uint32_t>(value, "u32");
  }
};

template <>
struct Converter<std::uint8_t> {
  static Result<std::uint8_t> run(const Json& value) {
    return convert_integer<std::uint8_t>(value, "u8");
  }
};

template <class T>
struct Converter<std::vector<T>> {
  static Result<std::vector<T>> run(const Json& value) {
    if (!value.is_array()) return Error{invalid_type(value, "a sequence")};
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& element : value) {
      auto converted = Converter<T>::run(element);
      if (!converted.ok()) return Error{converted.error()};
      out.push_back(std::move(converted).value());
    }
    return out;
  }
};

}  // namespace

template <class T>
Result<T> convert_json(const Json& value) {
  return Converter<T>::run(value);
}

template Result<Json> convert_json<Json>(const Json&);
template Result<bool> convert_json<bool>(const Json&);
template Result<std::string> convert_json<std::string>(const Json&);
template Result<double> convert_json<double>(const Json&);
template Result<std::int64_t> convert_json<std::int64_t>(const Json&);
template Result<std::uint32_t> convert_json<std::uint32_t>(const Json&);
template Result<std::uint8_t> convert_json<std::uint8_t>(const Json&);
template Result<std::vector<std::string>> convert_json<std::vector<std::string>>(const Json&);
template Result<std::vector<std::uint8_t>> convert_json<std::vector<std::uint8_t>>(const Json&);
template Result<std::vector<std::uint32_t>> convert_json<std::vector<std::uint32_t>>(const Json&);
template Result<std::vector<Json>> convert_json<std::vector<Json>>(const Json&);

std::string Args::frame(std::string_view key, std::string_view reason) const {
  return invalid_args_text(key, command_, reason);
}

Result<const Json*> Args::lookup(std::string_view key) const {
  if (std::holds_alternative<RawBytes>(payload_)) {
    return Error{frame(key, bytes_payload_text(command_, key))};
  }
  const auto& json = std::get<Json>(payload_);
  if (!json.is_object()) return static_cast<const Json*>(nullptr);
  auto it = json.find(key);
  if (it == json.end()) return static_cast<const Json*>(nullptr);
  return &*it;
}

}  // namespace ostel::fw::plugins
