#pragma once
// What every property-list fuzz target checks of a value it holds: each writer's output reads
// back with the same dictionaries, arrays and texts, and writing what was read gives the same
// bytes (write(read(write(v))) == write(v), once the texts a form cannot carry were replaced). A
// writer that dropped or misplaced anything, or wrote what its reader refuses, stops the run.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "plist/forms.h"
#include "plist/plist.h"
#include "value/text_encoding.h"
#include "value/value.h"

namespace fuzz_oracle {

// A finding names the check that failed.
#define FUZZ_ORACLE_CHECK(ok)                                                   \
  do {                                                                          \
    if (!(ok)) {                                                                \
      std::fprintf(stderr, "plist oracle: %s failed at line %d\n", #ok, __LINE__); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

// How each form writes a text, as documented: every byte that is not UTF-8 becomes U+FFFD; the
// XML form (1.0) has no way at all to carry the control characters but tab, line feed and
// carriage return, nor U+FFFE and U+FFFF, and writes U+FFFD for them too. Everything else must
// come back as it was: XML's line-end normalisation included, which the writer escapes.
enum class Form { Binary, Xml };

inline bool xmlCarries(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         c >= 0x10000;
}

inline std::string asWritten(std::string_view s, Form form) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    const std::size_t n = value::decodeUtf8(s, i, c);
    const bool replaced = n == 0 || (form == Form::Xml && !xmlCarries(c));
    out += replaced ? std::string_view("\xEF\xBF\xBD") : s.substr(i, n);
    i += n == 0 ? 1 : n;
  }
  return out;
}

// The entries a dictionary reads back as: its keys as written, in byte order. Keys that were
// written alike are one key then, and the reader keeps the last written (the writers write in
// the dictionary's order).
inline std::vector<std::pair<std::string, const value::Value*>> entriesAsRead(const value::Map& m, Form form) {
  std::vector<std::pair<std::string, const value::Value*>> entries;
  for (auto& e : m) entries.emplace_back(asWritten(e.first, form), &e.second);
  std::stable_sort(entries.begin(), entries.end(), [](auto& x, auto& y) { return x.first < y.first; });
  std::vector<std::pair<std::string, const value::Value*>> kept;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (i + 1 == entries.size() || entries[i + 1].first != entries[i].first) kept.push_back(std::move(entries[i]));
  return kept;
}

// Compares dictionaries and arrays element by element with `element`, and texts as written.
template <class Element>
bool sameContainers(const value::Value& a, const value::Value& b, Form form, Element element) {
  if (auto* x = a.get<value::Array>()) {
    auto* y = b.get<value::Array>();
    if (!y || x->size() != y->size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i)
      if (!element((*x)[i], (*y)[i])) return false;
    return true;
  }
  if (auto* m = a.get<value::Map>()) {
    auto* n = b.get<value::Map>();
    if (!n) return false;
    const auto expected = entriesAsRead(*m, form);
    if (expected.size() != n->size()) return false;
    auto j = n->begin();
    for (auto& [key, v] : expected) {
      if (key != j->first || !element(*v, j->second)) return false;
      ++j;
    }
    return true;
  }
  if (auto* x = a.get<std::string>()) {
    auto* y = b.get<std::string>();
    return y && asWritten(*x, form) == *y;
  }
  return true;
}

// `b`, read back from what `form` wrote of `a`, is the same value: scalars of the same kind and
// bits (so that NaN equals itself), containers holding the same keys and values in the same
// order, texts as written.
inline bool same(const value::Value& a, const value::Value& b, Form form = Form::Binary) {
  if (a.v.index() != b.v.index()) return false;
  if (auto* x = a.get<double>()) return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(*b.get<double>());
  if (auto* x = a.get<value::Real32>())
    return std::bit_cast<std::uint32_t>(x->value) == std::bit_cast<std::uint32_t>(b.get<value::Real32>()->value);
  if (a.get<value::Array>() || a.get<value::Map>() || a.get<std::string>())
    return sameContainers(a, b, form, [form](auto& x, auto& y) { return same(x, y, form); });
  return a == b;
}

// The same dictionaries (keys included), arrays and texts, whatever form the other scalars took:
// a form may write a scalar as another kind (a date to its precision, an unsigned number as a
// signed one), but a text stays a text.
inline bool sameShape(const value::Value& a, const value::Value& b, Form form = Form::Binary) {
  if ((a.get<value::Array>() != nullptr) != (b.get<value::Array>() != nullptr) ||
      (a.get<value::Map>() != nullptr) != (b.get<value::Map>() != nullptr))
    return false;
  return sameContainers(a, b, form, [form](auto& x, auto& y) { return sameShape(x, y, form); });
}

// `v` holds no null (no reader makes one): the binary writer must take it. Idempotence is
// checked from the second writing on: a text that is not UTF-8 changes once, and with it the
// place of a key among the others.
inline void checkBinary(const value::Value& v) {
  auto written = plist::WriteBinary(v);
  FUZZ_ORACLE_CHECK(written);
  auto read = plist::ReadBinary(*written);
  FUZZ_ORACLE_CHECK(read && sameShape(v, *read));
  auto again = plist::WriteBinary(*read);
  FUZZ_ORACLE_CHECK(again);
  auto readAgain = plist::ReadBinary(*again);
  FUZZ_ORACLE_CHECK(readAgain && sameShape(*read, *readAgain));
  auto third = plist::WriteBinary(*readAgain);
  FUZZ_ORACLE_CHECK(third && *third == *again);
}

// The XML writer may refuse a value (a text XML cannot hold); what it writes must read back.
inline void checkXml(const value::Value& v) {
  auto written = plist::WriteXml(v);
  if (!written) return;
  auto read = plist::ReadXml(*written);
  FUZZ_ORACLE_CHECK(read.isXml && read.result && sameShape(v, *read.result, Form::Xml));
  auto again = plist::WriteXml(*read.result);
  FUZZ_ORACLE_CHECK(again);
  auto readAgain = plist::ReadXml(*again);
  FUZZ_ORACLE_CHECK(readAgain.isXml && readAgain.result && sameShape(*read.result, *readAgain.result, Form::Xml));
  auto third = plist::WriteXml(*readAgain.result);
  FUZZ_ORACLE_CHECK(third && *third == *again);
}

inline void check(const value::Value& v) {
  checkBinary(v);
  checkXml(v);
}

}  // namespace fuzz_oracle
