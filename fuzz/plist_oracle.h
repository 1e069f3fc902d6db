#pragma once
// What every property-list fuzz target checks of a value it holds: each writer's output reads
// back with the same dictionaries and arrays, and writing what was read gives the same bytes
// (write(read(write(v))) == write(v), once texts that are not UTF-8 were replaced). A writer that dropped or misplaced anything, or wrote
// what its reader refuses, stops the run.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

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

// The writers write text that is not UTF-8 with U+FFFD for each stray byte, as documented: such
// a text reads back as that, and two such keys of one dictionary may become one.
inline std::string asWritten(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    const std::size_t n = value::decodeUtf8(s, i, c);
    out += n == 0 ? std::string_view("\xEF\xBF\xBD") : s.substr(i, n);
    i += n == 0 ? 1 : n;
  }
  return out;
}

inline bool hasStrayBytes(const value::Map& m) {
  for (auto& e : m)
    if (asWritten(e.first) != e.first) return true;
  return false;
}

// `b`, read back from what was written of `a`, is the same value: scalars of the same kind and bits (so that NaN equals itself), containers
// holding the same keys and values in the same order.
inline bool same(const value::Value& a, const value::Value& b) {
  if (a.v.index() != b.v.index()) return false;
  if (auto* x = a.get<double>()) return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(*b.get<double>());
  if (auto* x = a.get<value::Real32>())
    return std::bit_cast<std::uint32_t>(x->value) == std::bit_cast<std::uint32_t>(b.get<value::Real32>()->value);
  if (auto* x = a.get<value::Array>()) {
    auto* y = b.get<value::Array>();
    if (x->size() != y->size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i)
      if (!same((*x)[i], (*y)[i])) return false;
    return true;
  }
  if (auto* x = a.get<value::Map>()) {
    auto* y = b.get<value::Map>();
    if (hasStrayBytes(*x)) return true;
    if (x->size() != y->size()) return false;
    for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j)
      if (i->first != j->first || !same(i->second, j->second)) return false;
    return true;
  }
  if (auto* x = a.get<std::string>()) return asWritten(*x) == *b.get<std::string>();
  return a == b;
}

// The same dictionaries (keys included) and arrays, whatever form the scalars took: a form may
// write a scalar as another kind (a date to its precision, an unsigned number as a signed one).
inline bool sameShape(const value::Value& a, const value::Value& b) {
  auto* x = a.get<value::Array>();
  auto* y = b.get<value::Array>();
  if (x || y) {
    if (!x || !y || x->size() != y->size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i)
      if (!sameShape((*x)[i], (*y)[i])) return false;
    return true;
  }
  auto* m = a.get<value::Map>();
  auto* n = b.get<value::Map>();
  if (m || n) {
    if (!m || !n) return false;
    if (hasStrayBytes(*m)) return true;
    if (m->size() != n->size()) return false;
    for (auto i = m->begin(), j = n->begin(); i != m->end(); ++i, ++j)
      if (i->first != j->first || !sameShape(i->second, j->second)) return false;
    return true;
  }
  return true;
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
  FUZZ_ORACLE_CHECK(read.isXml && read.result && sameShape(v, *read.result));
  auto again = plist::WriteXml(*read.result);
  FUZZ_ORACLE_CHECK(again);
  auto readAgain = plist::ReadXml(*again);
  FUZZ_ORACLE_CHECK(readAgain.isXml && readAgain.result && sameShape(*read.result, *readAgain.result));
  auto third = plist::WriteXml(*readAgain.result);
  FUZZ_ORACLE_CHECK(third && *third == *again);
}

inline void check(const value::Value& v) {
  checkBinary(v);
  checkXml(v);
}

}  // namespace fuzz_oracle
