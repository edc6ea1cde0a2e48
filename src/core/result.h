#pragma once
// The project's one result/error type. An operation that can fail returns
// Result<T>: either its value or an Error carrying the exact user-facing text.

#include <cassert>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace veltraxin {

struct Error {
  std::string message;

  bool operator==(const Error&) const = default;
};

inline Error make_error(std::string message) {
  return Error{std::move(message)};
}

// A broken internal invariant: thrown, never undefined behaviour. Workers and
// the command boundary catch it and report its text.
class InvariantError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The text of a caught failure: what() of a std::exception, else `unknown`.
inline std::string exception_text(const std::exception_ptr& failure, std::string_view unknown) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return std::string(unknown);
  }
}

// A failed allocation as a user reads it, where its what() is "std::bad_alloc".
inline constexpr std::string_view kNotEnoughMemory = "not enough memory";

// The text of a failure that ends a run the user waits on (a solve): as
// exception_text, with a failed allocation, or a thread with no room for its
// stack, in words.
inline std::string failure_text(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return std::string(kNotEnoughMemory);
  // A thread that cannot start: no room left for its stack.
  if (const auto* system = dynamic_cast<const std::system_error*>(&failure);
      system && system->code() == std::errc::resource_unavailable_try_again) {
    return std::string(kNotEnoughMemory);
  }
  return failure.what();
}
inline std::string failure_text(const std::exception_ptr& failure, std::string_view unknown) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return failure_text(e);
  } catch (...) {
    return std::string(unknown);
  }
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}
  template <class U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
           !std::is_same_v<std::decay_t<U>, Error> && !std::is_same_v<std::decay_t<U>, Result>)
      Result(U&& value)
      : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return checked_value(); }
  const T& value() const& { return const_cast<Result*>(this)->checked_value(); }
  T&& value() && { return std::move(checked_value()); }
  T* operator->() { return &checked_value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return checked_value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const& {
    if (ok()) throw InvariantError("Result::error() called on a value");
    return std::get<1>(state_);
  }
  Error&& error() && {
    if (ok()) throw InvariantError("Result::error() called on a value");
    return std::get<1>(std::move(state_));
  }

 private:
  T& checked_value() {
    if (!ok())
      throw InvariantError("Result::value() called on an error: " + std::get<1>(state_).message);
    return std::get<0>(state_);
  }

  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    if (ok()) throw InvariantError("Result::error() called on a value");
    return error_;
  }

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace veltraxin

// Propagates an error out of the current function:
//   VX_TRY(auto spot, read_spot(value));
#define VX_CONCAT_INNER(a, b) a##b
#define VX_CONCAT(a, b) VX_CONCAT_INNER(a, b)
#define VX_TRY_IMPL(tmp, decl, expr)            \
  auto tmp = (expr);                            \
  if (!tmp.ok()) return std::move(tmp).error(); \
  decl = std::move(tmp).value()
#define VX_TRY(decl, expr) VX_TRY_IMPL(VX_CONCAT(vx_try_, __LINE__), decl, expr)
// For Status-returning expressions.
#define VX_CHECK(expr)                               \
  do {                                               \
    auto vx_status_ = (expr);                        \
    if (!vx_status_.ok()) return vx_status_.error(); \
  } while (0)
