// core/result.h — the value-or-error type every fallible function of ours returns.
#pragma once

#include <cassert>
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace qm {

// Wraps an error so it can be returned from a function whose Result has another value type, or
// an error type the given one converts to (a CryptoError inside a VaultError result, say).
template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

// Holds either a value of T or an error of E. Must be checked before the value is read.
template <class T, class E>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<T, E>, "a Result's value and error types must differ");

 public:
  using value_type = T;
  using error_type = E;

  template <class U = T>
  requires std::convertible_to<U&&, T> &&
      (!std::is_same_v<std::decay_t<U>, Result>)&&(!std::is_same_v<std::decay_t<U>, E>)
          Result(U&& value)
      : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  // Anything that converts to the error type (an error kind, a narrower error) is an error.
  template <class G>
  requires std::convertible_to<G&&, E> &&(!std::convertible_to<G&&, T>)Result(G&& error)
      : v_(std::in_place_index<1>, E(std::forward<G>(error))) {}
  template <class G>
  requires std::convertible_to<G, E> Result(Failure<G> f)
      : v_(std::in_place_index<1>, E(std::move(f.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return (assert(ok()), std::get<0>(v_)); }
  const T& value() const& { return (assert(ok()), std::get<0>(v_)); }
  T&& value() && { return (assert(ok()), std::get<0>(std::move(v_))); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& { return (assert(!ok()), std::get<1>(v_)); }
  E&& error() && { return (assert(!ok()), std::get<1>(std::move(v_))); }

 private:
  std::variant<T, E> v_;
};

// A fallible operation that yields nothing on success.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class G>
  requires std::convertible_to<G&&, E> Result(G&& error) : error_(E(std::forward<G>(error))) {}
  template <class G>
  requires std::convertible_to<G, E> Result(Failure<G> f) : error_(E(std::move(f.error))) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  void value() const { assert(ok()); }

  const E& error() const& { return (assert(!ok()), *error_); }
  E&& error() && { return (assert(!ok()), std::move(*error_)); }

 private:
  std::optional<E> error_;
};

}  // namespace qm

#define QM_CONCAT_INNER_(a, b) a##b
#define QM_CONCAT_(a, b) QM_CONCAT_INNER_(a, b)

// Evaluates a Result expression and returns its error unchanged from the calling function.
#define QM_TRY(expr)                                        \
  do {                                                      \
    auto&& qm_try_result_ = (expr);                         \
    if (!qm_try_result_.ok())                               \
      return ::qm::fail(std::move(qm_try_result_).error()); \
  } while (0)

#define QM_TRY_ASSIGN_IMPL_(tmp, lhs, expr)    \
  auto tmp = (expr);                           \
  if (!tmp.ok())                               \
    return ::qm::fail(std::move(tmp).error()); \
  lhs = std::move(tmp).value()

// Evaluates a Result expression; on success moves its value into lhs (which may declare a
// variable), on failure returns the error from the calling function.
#define QM_TRY_ASSIGN(lhs, expr) QM_TRY_ASSIGN_IMPL_(QM_CONCAT_(qm_try_, __LINE__), lhs, expr)

// As QM_TRY, with the error handed to `convert` on its way out: for a step whose error the
// calling function answers in a type of its own (a vault error from a command's body, say).
#define QM_TRY_AS(expr, convert)                                     \
  do {                                                               \
    auto&& qm_try_result_ = (expr);                                  \
    if (!qm_try_result_.ok())                                        \
      return ::qm::fail(convert(std::move(qm_try_result_).error())); \
  } while (0)

#define QM_TRY_ASSIGN_AS_IMPL_(tmp, lhs, expr, convert) \
  auto tmp = (expr);                                    \
  if (!tmp.ok())                                        \
    return ::qm::fail(convert(std::move(tmp).error())); \
  lhs = std::move(tmp).value()

// As QM_TRY_ASSIGN, with the error handed to `convert` on its way out.
#define QM_TRY_ASSIGN_AS(lhs, expr, convert) \
  QM_TRY_ASSIGN_AS_IMPL_(QM_CONCAT_(qm_try_, __LINE__), lhs, expr, convert)
