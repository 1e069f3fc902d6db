#pragma once
// What every property-list fuzz target checks of a value it holds: each writer's output reads
// back with the same dictionaries and arrays, and writing what was read gives the same bytes
// (write(read(write(v))) == write(v)). A writer that dropped or misplaced anything, or wrote
// what its reader refuses, stops the run.
#include <bit>
#include <cstdlib>
#include <string>
#include <variant>

#include "plist/forms.h"
#include "plist/plist.h"
#include "value/value.h"

namespace fuzz_oracle {

// The same value: scalars of the same kind and bits (so that NaN equals itself), containers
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
    if (x->size() != y->size()) return false;
    for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j)
      if (i->first != j->first || !same(i->second, j->second)) return false;
    return true;
  }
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
    if (!m || !n || m->size() != n->size()) return false;
    for (auto i = m->begin(), j = n->begin(); i != m->end(); ++i, ++j)
      if (i->first != j->first || !sameShape(i->second, j->second)) return false;
    return true;
  }
  return true;
}

// `v` holds no null (no reader makes one): the binary writer must take it.
inline void checkBinary(const value::Value& v) {
  auto written = plist::WriteBinary(v);
  if (!written) std::abort();
  auto read = plist::ReadBinary(*written);
  if (!read || !sameShape(v, *read)) std::abort();
  auto again = plist::WriteBinary(*read);
  if (!again || *again != *written) std::abort();
}

// The XML writer may refuse a value (a text XML cannot hold); what it writes must read back.
inline void checkXml(const value::Value& v) {
  auto written = plist::WriteXml(v);
  if (!written) return;
  auto read = plist::ReadXml(*written);
  if (!read.isXml || !read.result || !sameShape(v, *read.result)) std::abort();
  auto again = plist::WriteXml(*read.result);
  if (!again || *again != *written) std::abort();
}

inline void check(const value::Value& v) {
  checkBinary(v);
  checkXml(v);
}

}  // namespace fuzz_oracle
