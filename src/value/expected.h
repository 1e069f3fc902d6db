/*
 * Holds either a T or an E in one anonymous union and records which one is live in has_. Every
 * constructor builds exactly one member with construct_at and sets has_ to match, and destroy()
 * tears down whichever member has_ names. Assignments that may change the held side build a
 * temporary Expected and move it in, so the move assignment is where one member is destroyed and
 * the other constructed. Expected<void, E> keeps no union: an empty std::optional<E> means
 * success.
 */
#pragma once
// Our own expected<T, E>, with the interface of std::expected that this program uses: chosen at
// configure time (LV_OWN_EXPECTED) where the standard library's is known to be faulty. libc++
// before 18 keeps std::expected's has-value flag in the tail padding of the value, where
// constructing a value such as an optional of a small struct can overwrite it. Here the flag
// is a member after the storage, which no constructor of the value can reach.
#include <expected>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace value {

// Declared ahead so the trait below can be specialized on Expected before the class is defined.
template <class T, class E>
class Expected;

namespace detail {
// True for Expected and std::unexpected. The converting constructor and value assignment exclude
// these, so an Expected or unexpected argument is not taken as a value of T.
template <class U>
inline constexpr bool isExpectedOrUnexpected = false;
template <class T, class E>
inline constexpr bool isExpectedOrUnexpected<Expected<T, E>> = true;
template <class G>
inline constexpr bool isExpectedOrUnexpected<std::unexpected<G>> = true;
}  // namespace detail

template <class T, class E>
class Expected {
 public:
  using value_type = T;
  using error_type = E;
  using unexpected_type = std::unexpected<E>;

  // construct_at with no arguments value-initializes T, so an int holds 0 rather than an
  // indeterminate value.
  Expected() requires std::is_default_constructible_v<T> : has_(true) { std::construct_at(&value_); }

  // Explicit exactly when U does not convert implicitly to T. in_place_t is excluded so that it
  // reaches the tagged constructor instead.
  template <class U = T>
    requires(!detail::isExpectedOrUnexpected<std::remove_cvref_t<U>> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> && std::is_constructible_v<T, U>)
  constexpr explicit(!std::is_convertible_v<U, T>) Expected(U&& v) : has_(true) {
    std::construct_at(&value_, std::forward<U>(v));
  }

  template <class... Args>
  explicit Expected(std::in_place_t, Args&&... args) : has_(true) {
    std::construct_at(&value_, std::forward<Args>(args)...);
  }

  // Both overloads start in the error state; the rvalue one moves the unexpected's error instead
  // of copying it.
  template <class G>
    requires std::is_constructible_v<E, const G&>
  Expected(const std::unexpected<G>& u) : has_(false) {
    std::construct_at(&error_, u.error());
  }
  template <class G>
    requires std::is_constructible_v<E, G>
  Expected(std::unexpected<G>&& u) : has_(false) {
    std::construct_at(&error_, std::move(u.error()));
  }

  // The union constructs nothing by itself, so the copy builds whichever member the source holds,
  // chosen by the flag copied first.
  Expected(const Expected& other) : has_(other.has_) {
    if (has_)
      std::construct_at(&value_, other.value_);
    else
      std::construct_at(&error_, other.error_);
  }
  Expected(Expected&& other) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                      std::is_nothrow_move_constructible_v<E>)
      : has_(other.has_) {
    if (has_)
      std::construct_at(&value_, std::move(other.value_));
    else
      std::construct_at(&error_, std::move(other.error_));
  }

  ~Expected() { destroy(); }

  // The copy into a temporary happens before anything in *this is touched, so a throwing copy of T
  // or E leaves *this as it was. The move assignment then switches states.
  Expected& operator=(const Expected& other) {
    if (this != &other) *this = Expected(other);  // a copy that throws leaves this unchanged
    return *this;
  }
  Expected& operator=(Expected&& other) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                                 std::is_nothrow_move_assignable_v<T> &&
                                                 std::is_nothrow_move_constructible_v<E> &&
                                                 std::is_nothrow_move_assignable_v<E>) {
    // When both sides hold the same kind, the live member is assigned in place. Otherwise the old
    // member is destroyed before has_ changes, because destroy() reads has_ to pick which member
    // to end.
    if (has_ && other.has_) {
      value_ = std::move(other.value_);
    } else if (!has_ && !other.has_) {
      error_ = std::move(other.error_);
    } else {
      destroy();
      has_ = other.has_;
      if (has_)
        std::construct_at(&value_, std::move(other.value_));
      else
        std::construct_at(&error_, std::move(other.error_));
    }
    return *this;
  }
  // Goes through a temporary, so switching from error to value reuses the move assignment's
  // destroy-then-construct path.
  template <class U = T>
    requires(!detail::isExpectedOrUnexpected<std::remove_cvref_t<U>> && std::is_constructible_v<T, U>)
  Expected& operator=(U&& v) {
    return *this = Expected(std::forward<U>(v));
  }
  template <class G>
  Expected& operator=(const std::unexpected<G>& u) {
    return *this = Expected(u);
  }
  template <class G>
  Expected& operator=(std::unexpected<G>&& u) {
    return *this = Expected(std::move(u));
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    destroy();
    has_ = false;  // an error only in name until the value is made; nothing reads it meanwhile
    std::construct_at(&value_, std::forward<Args>(args)...);
    has_ = true;
    return value_;
  }

  constexpr bool has_value() const noexcept { return has_; }
  constexpr explicit operator bool() const noexcept { return has_; }

  // There is no check here: reading these while an error is held reads the wrong union member, so
  // callers test has_value() first.
  T& operator*() & noexcept { return value_; }
  const T& operator*() const& noexcept { return value_; }
  T&& operator*() && noexcept { return std::move(value_); }
  T* operator->() noexcept { return &value_; }
  const T* operator->() const noexcept { return &value_; }

  // The thrown bad_expected_access carries a copy of the error; the rvalue overload moves the
  // value out only on success.
  T& value() & { return has_ ? value_ : throw std::bad_expected_access<E>(error_); }
  const T& value() const& { return has_ ? value_ : throw std::bad_expected_access<E>(error_); }
  T&& value() && { return has_ ? std::move(value_) : throw std::bad_expected_access<E>(error_); }

  // Precondition: !has_value(), for the same reason as operator*.
  E& error() & noexcept { return error_; }
  const E& error() const& noexcept { return error_; }
  E&& error() && noexcept { return std::move(error_); }

  template <class U>
  T value_or(U&& fallback) const& {
    // The fallback is converted to T only when no value is held. For example, an Expected<int, E>
    // holding an error gives 7 from value_or(7).
    return has_ ? value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    return has_ ? std::move(value_) : static_cast<T>(std::forward<U>(fallback));
  }

  // A value and an error are never equal; otherwise the two values or the two errors are compared
  // with their own operator==.
  template <class U, class G>
  friend bool operator==(const Expected& x, const Expected<U, G>& y) {
    if (x.has_value() != y.has_value()) return false;
    return x.has_value() ? *x == *y : x.error() == y.error();
  }
  // Comparing with a plain value gives false whenever an error is held.
  template <class U>
    requires(!detail::isExpectedOrUnexpected<U>)
  friend bool operator==(const Expected& x, const U& v) {
    return x.has_value() && *x == v;
  }
  template <class G>
  friend bool operator==(const Expected& x, const std::unexpected<G>& u) {
    return !x.has_value() && x.error() == u.error();
  }

 private:
  // Relies on has_ naming the live member at every call; both the destructor and the mixed-state
  // assignment come here.
  void destroy() {
    if (has_)
      std::destroy_at(&value_);
    else
      std::destroy_at(&error_);
  }

  // With a non-trivial T or E, an anonymous union constructs and destroys nothing itself, which is
  // why each constructor and the destructor do it explicitly.
  union {
    T value_;
    E error_;
  };
  bool has_;
};

template <class E>
class Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;
  using unexpected_type = std::unexpected<E>;

  // A default-made Expected<void, E> is a success, because its optional starts empty.
  Expected() = default;
  template <class G>
    requires std::is_constructible_v<E, const G&>
  Expected(const std::unexpected<G>& u) : error_(std::in_place, u.error()) {}
  template <class G>
    requires std::is_constructible_v<E, G>
  Expected(std::unexpected<G>&& u) : error_(std::in_place, std::move(u.error())) {}

  constexpr bool has_value() const noexcept { return !error_; }
  constexpr explicit operator bool() const noexcept { return !error_; }
  void operator*() const noexcept {}
  void value() const {
    if (error_) throw std::bad_expected_access<E>(*error_);
  }
  void emplace() noexcept { error_.reset(); }

  // Precondition: an error is held; otherwise this dereferences the empty optional.
  E& error() & noexcept { return *error_; }
  const E& error() const& noexcept { return *error_; }
  E&& error() && noexcept { return std::move(*error_); }

 private:
  std::optional<E> error_;  // no value to share padding with: the optional's own flag is sound
};

}  // namespace value
