#pragma once
// The dynamic value shared by property lists, JSON, request parameters and the protocol.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace value {

struct Value;

// Absent value: JSON null or a missing key.
struct Null {
  bool operator==(const Null&) const = default;
};

// The machine-word signed integer that integer coercion and statuses use; a distinct kind
// from the 64-bit integers that property lists carry.
struct NativeInt {
  std::intptr_t value = 0;
  bool operator==(const NativeInt&) const = default;
};

// 32-bit real as a binary property list may hold it; kept apart so it round-trips as 4 bytes.
struct Real32 {
  float value = 0;
  bool operator==(const Real32&) const = default;
};

// An instant with the zone it is shown in. `zone` is the abbreviation ("UTC", "CET"); an
// empty name means a fixed offset without a name.
struct DateTime {
  std::int64_t seconds = 0;       // since 1970-01-01T00:00:00Z
  std::int32_t nanoseconds = 0;   // 0..999'999'999
  std::int32_t offsetSeconds = 0; // east of UTC
  std::string zone = "UTC";
  bool operator==(const DateTime&) const = default;
};

struct Bytes {
  std::string data;
  bool operator==(const Bytes&) const = default;
};

using Array = std::vector<Value>;
// std::string compares as unsigned bytes, so iteration order is ascending byte order of keys.
using Map = std::map<std::string, Value, std::less<>>;

using Variant = std::variant<Null, std::string, std::int64_t, std::uint64_t, NativeInt, double,
                             Real32, bool, DateTime, Bytes, Array, Map>;

struct Value {
  Variant v;

  Value() = default;
  Value(Null n) : v(n) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(std::string_view s) : v(std::string(s)) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(std::int64_t i) : v(i) {}
  Value(std::uint64_t u) : v(u) {}
  Value(NativeInt n) : v(n) {}
  Value(double d) : v(d) {}
  Value(Real32 f) : v(f) {}
  Value(bool b) : v(b) {}
  Value(DateTime d) : v(std::move(d)) {}
  Value(Bytes b) : v(std::move(b)) {}
  Value(Array a) : v(std::move(a)) {}
  Value(Map m) : v(std::move(m)) {}

  template <class T>
  bool is() const { return std::holds_alternative<T>(v); }
  template <class T>
  const T* get() const { return std::get_if<T>(&v); }
  template <class T>
  T* get() { return std::get_if<T>(&v); }

  bool isNull() const { return is<Null>(); }
  bool operator==(const Value&) const = default;
};

}  // namespace value
