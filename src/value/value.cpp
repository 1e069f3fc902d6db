/*
 * Holds the out-of-line parts of the value types: the process-wide store of zone names, and the
 * building of a Map from entries that may be unsorted or repeat keys.
 */
#include "value/value.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>

namespace value {

std::string_view ZoneName::kept(std::string_view name) {
  // The mutex keeps concurrent callers from racing on the set; std::less<> lets find take a
  // string_view without building a string.
  static std::mutex mutex;
  static std::set<std::string, std::less<>> names;  // nodes stay put: views into them stay valid
  std::lock_guard lock(mutex);
  auto it = names.find(name);
  if (it == names.end()) it = names.emplace(name).first;
  return *it;
}

namespace {

bool keyBelow(const Map::value_type& a, const Map::value_type& b) { return a.first < b.first; }

// Sorts by key, keeping entries of one key in their order, then keeps the first or the last
// of each run of one key.
std::vector<Map::value_type> settled(std::vector<Map::value_type> entries, bool keepLast) {
  auto strictlyAscending = [&] {
    for (std::size_t i = 1; i < entries.size(); ++i)
      if (!keyBelow(entries[i - 1], entries[i])) return false;
    return true;
  };
  // Strictly ascending means sorted and without repeats, so the input is returned untouched.
  if (strictlyAscending()) return entries;
  // A stable sort keeps the entries of one key in arrival order, so a run's first entry is the
  // earliest and its last the latest: for a, b, a with keepLast, the second a stays.
  std::stable_sort(entries.begin(), entries.end(), keyBelow);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t end = i + 1;
    while (end < entries.size() && entries[end].first == entries[i].first) ++end;
    std::size_t chosen = keepLast ? end - 1 : i;
    if (kept != chosen) entries[kept] = std::move(entries[chosen]);
    ++kept;
    i = end;
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
  return entries;
}

}  // namespace

Map::Map(std::initializer_list<value_type> entries)
    : entries_(settled(std::vector<value_type>(entries), false)) {}

Map Map::FromEntries(std::vector<value_type> entries) {
  Map m;
  m.entries_ = settled(std::move(entries), true);
  return m;
}

Value& Map::at(std::string_view key) {
  auto it = find(key);
  if (it == end()) throw std::out_of_range("value::Map::at: no key " + std::string(key));
  return it->second;
}

const Value& Map::at(std::string_view key) const {
  auto it = find(key);
  if (it == end()) throw std::out_of_range("value::Map::at: no key " + std::string(key));
  return it->second;
}

}  // namespace value
