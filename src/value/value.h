#pragma once
// The dynamic value shared by property lists, JSON, request parameters and the protocol.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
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

// A zone's name, as a date carries it ("UTC", "CET"); not the zone's rules (suntrigger::Zone
// is how an instant is shown there). Names come from the time-zone database and from date
// texts, so a process sees few of them: each is kept once for the life of the process, and a
// date holding one allocates nothing.
class ZoneName {
 public:
  ZoneName(const char* name) : ZoneName(std::string_view(name)) {}
  ZoneName(const std::string& name) : ZoneName(std::string_view(name)) {}
  ZoneName(std::string_view name) : name_(name == "UTC" ? "UTC" : name.empty() ? "" : kept(name)) {}

  bool empty() const { return name_.empty(); }
  std::string_view view() const { return name_; }
  operator std::string_view() const { return name_; }
  friend bool operator==(const ZoneName& a, const ZoneName& b) { return a.name_ == b.name_; }

 private:
  static std::string_view kept(std::string_view name);
  std::string_view name_;
};

// An instant with the zone it is shown in. `zone` is the abbreviation ("UTC", "CET"); an
// empty name means a fixed offset without a name.
struct DateTime {
  std::int64_t seconds = 0;       // since 1970-01-01T00:00:00Z
  std::int32_t nanoseconds = 0;   // 0..999'999'999
  std::int32_t offsetSeconds = 0; // east of UTC
  ZoneName zone = "UTC";
  bool operator==(const DateTime&) const = default;
};

// Every value is as big as its biggest kind: a date is kept to 32 bytes, a text's size in
// libstdc++ (libc++'s text is smaller, and there the date is the biggest kind).
static_assert(sizeof(DateTime) <= 32);

struct Bytes {
  std::string data;
  bool operator==(const Bytes&) const = default;
};

using Array = std::vector<Value>;

// A dictionary with text keys in ascending byte order (std::string compares as unsigned
// bytes): one sorted array of entries rather than a node for each. Keys arriving in order
// append in constant time; a reader whose keys may come in any order collects them and
// builds with FromEntries, which sorts once.
class Map {
 public:
  using value_type = std::pair<std::string, Value>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  Map() = default;
  // Like any dictionary literal: of a repeated key the first is kept.
  Map(std::initializer_list<value_type> entries);
  // Entries in any order; of a repeated key the last is kept, as when inserting one by one.
  static Map FromEntries(std::vector<value_type> entries);

  // Defined below Value, which the entries need whole.
  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;
  std::size_t size() const;
  bool empty() const;

  iterator find(std::string_view key);
  const_iterator find(std::string_view key) const;
  bool contains(std::string_view key) const;
  // Throws std::out_of_range for a missing key.
  Value& at(std::string_view key);
  const Value& at(std::string_view key) const;
  // The value of the key, inserted as Null when missing.
  Value& operator[](std::string_view key);

  // Inserts unless the key is present.
  template <class K, class V>
  std::pair<iterator, bool> emplace(K&& key, V&& v);
  // Inserts, or replaces the value of a present key.
  template <class K, class V>
  std::pair<iterator, bool> insert_or_assign(K&& key, V&& v);

  friend bool operator==(const Map& a, const Map& b);

 private:
  std::size_t position(std::string_view key) const;

  std::vector<value_type> entries_;
};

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

inline Map::iterator Map::begin() { return entries_.begin(); }
inline Map::iterator Map::end() { return entries_.end(); }
inline Map::const_iterator Map::begin() const { return entries_.begin(); }
inline Map::const_iterator Map::end() const { return entries_.end(); }
inline std::size_t Map::size() const { return entries_.size(); }
inline bool Map::empty() const { return entries_.empty(); }

// The first entry whose key is not below `key`; keys appended in order skip the search.
inline std::size_t Map::position(std::string_view key) const {
  if (entries_.empty() || std::string_view(entries_.back().first) < key) return entries_.size();
  std::size_t low = 0, high = entries_.size();
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    if (std::string_view(entries_[middle].first) < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

inline Map::iterator Map::find(std::string_view key) {
  std::size_t at = position(key);
  return at < entries_.size() && entries_[at].first == key ? begin() + at : end();
}

inline Map::const_iterator Map::find(std::string_view key) const {
  std::size_t at = position(key);
  return at < entries_.size() && entries_[at].first == key ? begin() + at : end();
}

inline bool Map::contains(std::string_view key) const { return find(key) != end(); }

inline Value& Map::operator[](std::string_view key) { return emplace(key, Value{}).first->second; }

template <class K, class V>
std::pair<Map::iterator, bool> Map::emplace(K&& key, V&& v) {
  std::size_t at = position(std::string_view(key));
  if (at < entries_.size() && entries_[at].first == std::string_view(key)) return {begin() + at, false};
  return {entries_.emplace(begin() + at, std::forward<K>(key), std::forward<V>(v)), true};
}

template <class K, class V>
std::pair<Map::iterator, bool> Map::insert_or_assign(K&& key, V&& v) {
  std::size_t at = position(std::string_view(key));
  if (at < entries_.size() && entries_[at].first == std::string_view(key)) {
    entries_[at].second = std::forward<V>(v);
    return {begin() + at, false};
  }
  return {entries_.emplace(begin() + at, std::forward<K>(key), std::forward<V>(v)), true};
}

inline bool operator==(const Map& a, const Map& b) { return a.entries_ == b.entries_; }

}  // namespace value
