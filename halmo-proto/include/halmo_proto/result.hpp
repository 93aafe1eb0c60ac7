// The project's small result type, for operations whose caller must know why
// they failed. Readers that only succeed or not return std::optional instead.
#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace halmo_proto {

// A constructor rather than an aggregate: clang 14 (the WebAssembly build's
// compiler) cannot deduce an aggregate's arguments from parentheses.
template <typename E>
struct Err {
  explicit Err(E e) : error(std::move(e)) {}
  E error;
};

template <typename T, typename E>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Err<E> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }

  const E& error() const { return std::get<1>(v_); }

  friend bool operator==(const Result& a, const Result& b) = default;

 private:
  std::variant<T, E> v_;
};

// The value of a result, forgetting why it failed: for a reader that only
// tells whether it read.
template <typename T, typename E>
std::optional<T> ok_or_none(Result<T, E> r) {
  if (!r) return std::nullopt;
  return std::move(r).value();
}

}  // namespace halmo_proto
