// The one typed reader of a command's page arguments. A command declares its arguments as
// Required<T> or Optional<T> with their keys, in reading order; the reader hands back a
// tuple of exactly those types, so a body never looks an argument up by its key. Pure: no
// window needed.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "framework/arg_texts.h"
#include "framework/command_request.h"
#include "framework/result.h"

namespace ostel::shell {

// How a page argument is read: a JSON string; any JSON number as a 64-bit float; any JSON
// number as a 32-bit float; a JSON integer of at least 0.
template <class T>
concept PageValue = std::same_as<T, std::string> || std::same_as<T, double> ||
    std::same_as<T, float> || std::same_as<T, std::uint64_t>;

template <PageValue T>
struct Required {
  using read_type = T;
  using value_type = T;
  static constexpr bool required = true;
  std::string_view key;
};

// Absent or JSON null: not given, and the body applies the command's default.
template <PageValue T>
struct Optional {
  using read_type = T;
  using value_type = std::optional<T>;
  static constexpr bool required = false;
  std::string_view key;
};

// A command's page arguments, in reading order.
template <class... A>
struct Args {
  constexpr explicit Args(A... args) : list(args...) {}
  std::tuple<A...> list;
};

// The member that an argument reads: nullptr when an optional one is absent or JSON null;
// the frame with the missing-key or bytes-payload reason when it cannot be read at all.
// Reading takes a text out of the payload (an update chunk's text is held once, not twice);
// each member is read at most once.
fw::Result<fw::Json*> find_arg(std::string_view command, std::string_view key, bool required,
                               fw::InvokePayload& payload);

// One present value of the given type, or the type-mismatch reason.
template <PageValue T>
fw::Result<T> read_page_value(fw::Json& value);
template <>
fw::Result<std::string> read_page_value<std::string>(fw::Json& value);
template <>
fw::Result<double> read_page_value<double>(fw::Json& value);
template <>
fw::Result<float> read_page_value<float>(fw::Json& value);
template <>
fw::Result<std::uint64_t> read_page_value<std::uint64_t>(fw::Json& value);

template <class A>
fw::Result<typename A::value_type> read_arg(std::string_view command, const A& arg,
                                            fw::InvokePayload& payload) {
  using Value = typename A::value_type;
  auto found = find_arg(command, arg.key, A::required, payload);
  if (!found) return fw::Error{found.error()};
  if constexpr (!A::required) {
    if (found.value() == nullptr) return Value{};
  }
  auto read = read_page_value<typename A::read_type>(*found.value());
  if (!read) return fw::Error{fw::invalid_args_text(arg.key, command, read.error())};
  return Value(std::move(read).value());
}

template <class R>
struct result_value;
template <class T>
struct result_value<fw::Result<T>> {
  using type = T;
};
template <class Read>
using read_value_t = typename result_value<std::invoke_result_t<const Read&>>::type;

// Runs the reads in order and stops at the first failure: every value, or that failure.
template <class... Read>
fw::Result<std::tuple<read_value_t<Read>...>> read_in_order(const Read&... read) {
  std::tuple<std::optional<read_value_t<Read>>...> values;
  std::optional<fw::Error> failure;
  auto take = [&failure](auto& slot, const auto& one) {
    auto got = one();
    if (!got) {
      failure = fw::Error{got.error()};
      return false;
    }
    slot.emplace(std::move(got).value());
    return true;
  };
  std::apply([&](auto&... slot) { static_cast<void>((take(slot, read) && ...)); }, values);
  if (failure) return std::move(*failure);
  return std::apply(
      [](auto&... value) { return std::tuple<read_value_t<Read>...>(std::move(*value)...); },
      values);
}

// Reads a command's page arguments from the payload. A command without page arguments
// ignores the payload, whatever it is.
template <class... A>
fw::Result<std::tuple<typename A::value_type...>> read_args(std::string_view command,
                                                            const Args<A...>& args,
                                                            fw::InvokePayload& payload) {
  return std::apply(
      [&](const A&... arg) {
        return read_in_order([&] { return read_arg(command, arg, payload); }...);
      },
      args.list);
}

}  // namespace ostel::shell
