// A value or an error, for the library's module boundaries (C++20 has no std::expected).
#pragma once

#include <utility>
#include <variant>

namespace ostel::signin {

template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<E> failure(E error) {
  return Failure<E>{std::move(error)};
}

template <class T, class E>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure<E> f) : state_(std::in_place_index<1>, std::move(f.error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// Success carries nothing.
struct Done {};

}  // namespace ostel::signin
