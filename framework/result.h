// A small result type for module boundaries: a value or an error text.
// (std::expected is not usable yet: the fuzz build's clang 14 lacks it.)
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ostel::fw {

struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return checked_value(); }
  const T& value() const& {
    if (!ok()) die();
    return std::get<0>(v_);
  }
  T&& value() && { return std::move(checked_value()); }
  const std::string& error() const {
    if (ok()) die();
    return std::get<1>(v_).message;
  }

 private:
  T& checked_value() {
    if (!ok()) die();
    return std::get<0>(v_);
  }
  [[noreturn]] static void die() {
    std::fputs("Result accessed in the wrong state\n", stderr);
    std::abort();
  }
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error.message)) {}  // NOLINT
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const {
    if (!error_) {
      std::fputs("Result accessed in the wrong state\n", stderr);
      std::abort();
    }
    return *error_;
  }

 private:
  std::optional<std::string> error_;
};

}  // namespace ostel::fw
