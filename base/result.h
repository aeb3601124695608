// A value or an error, for module boundaries (std::expected is not usable yet: the fuzz
// build's clang 14 lacks it). Reading the side a result does not hold is a broken
// invariant of the caller: it aborts with a message instead of going on with garbage.
#pragma once

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ostel::base {

// The error side of a Result, so that a value and an error of one type stay apart.
template <class E>
struct Failure {
  E error;
};

// The usual error: a text.
using Error = Failure<std::string>;

template <class E>
Failure<E> failure(E error) {
  return Failure<E>{std::move(error)};
}

namespace detail {
[[noreturn]] inline void wrong_result_read() {
  std::fputs("Result accessed in the wrong state\n", stderr);
  std::abort();
}
}  // namespace detail

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  template <class F>
  requires std::constructible_from<E, F&&> Result(Failure<F> failure)
      : v_(std::in_place_index<1>, std::move(failure.error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return checked_value(); }
  const T& value() const& {
    if (!ok()) detail::wrong_result_read();
    return std::get<0>(v_);
  }
  T&& value() && { return std::move(checked_value()); }
  const E& error() const {
    if (ok()) detail::wrong_result_read();
    return std::get<1>(v_);
  }

 private:
  T& checked_value() {
    if (!ok()) detail::wrong_result_read();
    return std::get<0>(v_);
  }
  std::variant<T, E> v_;
};

// Success that carries nothing.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <class F>
  requires std::constructible_from<E, F&&> Result(Failure<F> failure)
      : error_(std::move(failure.error)) {}  // NOLINT
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const E& error() const {
    if (!error_) detail::wrong_result_read();
    return *error_;
  }

 private:
  std::optional<E> error_;
};

}  // namespace ostel::base
