/*
 * Tests check that Map keeps its keys in ascending byte order with one value per key, that a
 * literal keeps the first value of a repeated key while FromEntries keeps the last, that emplace
 * and insert_or_assign report whether the key was new, and how find, contains, at and operator[]
 * treat missing keys. The ZoneName test checks equality by name text, that a ZoneName keeps its
 * name after its source string changes, and that a default DateTime's zone reads "UTC".
 */
#include "value/value.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace value {
namespace {

// Collects keys in iteration order, so a test can compare Map's ordering as a plain vector.
std::vector<std::string> keysOf(const Map& m) {
  std::vector<std::string> keys;
  for (auto& [k, v] : m) keys.push_back(k);
  return keys;
}

using Entries = std::vector<Map::value_type>;

// The two-byte key sorts after "b" because its first byte, compared as an unsigned value, lies
// above every ASCII letter.
TEST(Map, KeysInAscendingByteOrderAndOneValueEach) {
  const struct {
    const char* name;
    Map built;
    std::vector<std::string> keys;
    // The value expected under "b", which shows which of a repeated key's values survived.
    Value atB;
  } cases[] = {
      {"literal, first of a repeated key kept",
       Map{{"b", Value(std::int64_t{1})}, {"\xc3\xa9", Value("e")}, {"a", Value(true)}, {"b", Value(std::int64_t{2})}},
       {"a", "b", "\xc3\xa9"}, Value(std::int64_t{1})},
      {"entries in any order, last of a repeated key kept",
       Map::FromEntries(Entries{{"b", Value(std::int64_t{1})}, {"\xc3\xa9", Value("e")}, {"a", Value(true)},
                                {"b", Value(std::int64_t{2})}}),
       {"a", "b", "\xc3\xa9"}, Value(std::int64_t{2})},
      {"entries already in order", Map::FromEntries(Entries{{"a", Value(true)}, {"b", Value("x")}}), {"a", "b"},
       Value("x")},
      {"upper case before lower, shorter before longer",
       Map::FromEntries(Entries{{"ba", Value()}, {"b", Value(std::int64_t{3})}, {"B", Value()}, {"", Value()}}),
       {"", "B", "b", "ba"}, Value(std::int64_t{3})},
  };
  // Streaming c.name labels a failure with its case, since all cases share these two checks.
  for (const auto& c : cases) {
    EXPECT_EQ(keysOf(c.built), c.keys) << c.name;
    EXPECT_EQ(c.built.at("b"), c.atB) << c.name;
  }
}

// Steps run in order on one map, so each expectation depends on the earlier steps: the fourth step
// finds "m" still holding 1.
TEST(Map, InsertingKeepsOrderAndTellsWhetherTheKeyWasNew) {
  Map m;
  const struct {
    bool replace;
    const char* key;
    std::int64_t value;
    bool fresh;
    std::int64_t stored;
  } steps[] = {
      {false, "m", 1, true, 1},   {false, "z", 2, true, 2}, {false, "a", 3, true, 3},
      {false, "m", 4, false, 1},  // emplace leaves a present key alone
      {true, "m", 5, false, 5},   // insert_or_assign replaces it
      {true, "b", 6, true, 6},
  };
  for (const auto& s : steps) {
    // Both calls return an iterator to the key's entry and whether an entry was inserted; only
    // insert_or_assign overwrites.
    auto [it, fresh] = s.replace ? m.insert_or_assign(std::string(s.key), Value(s.value))
                                 : m.emplace(s.key, Value(s.value));
    EXPECT_EQ(fresh, s.fresh) << s.key;
    EXPECT_EQ(it->first, s.key);
    EXPECT_EQ(it->second, Value(s.stored)) << s.key;
  }
  EXPECT_EQ(keysOf(m), (std::vector<std::string>{"a", "b", "m", "z"}));
  // The literal lists entries in reverse order, so equality here compares contents, not the order
  // they were given in.
  EXPECT_EQ(m, (Map{{"z", Value(std::int64_t{2})}, {"m", Value(std::int64_t{5})}, {"b", Value(std::int64_t{6})},
                    {"a", Value(std::int64_t{3})}}));
}

TEST(Map, Lookup) {
  Map m{{"b", Value("x")}, {"d", Value(std::int64_t{4})}};
  // The empty key and "bb", which shares a prefix with "b", also count as missing.
  for (std::string_view missing : {"", "a", "c", "e", "bb"}) {
    EXPECT_EQ(m.find(missing), m.end()) << missing;
    EXPECT_FALSE(m.contains(missing)) << missing;
    EXPECT_THROW((void)m.at(missing), std::out_of_range) << missing;
  }
  EXPECT_EQ(m.find("d")->second, Value(std::int64_t{4}));
  EXPECT_TRUE(m.contains("b"));
  // Unlike at, operator[] adds a null value for a missing key, which is why "c" then shows up
  // among the keys.
  EXPECT_TRUE(m["c"].isNull());  // inserted
  EXPECT_EQ(keysOf(m), (std::vector<std::string>{"b", "c", "d"}));
  m["b"] = Value(true);
  EXPECT_EQ(m.at("b"), Value(true));
}

TEST(ZoneName, ComparesByNameAndOutlivesItsSource) {
  std::string name = "ACST";
  ZoneName kept(name);
  // Changing the source after construction checks that kept holds its own copy of the name.
  name = "gone";
  const struct {
    ZoneName a, b;
    bool equal;
  } cases[] = {
      {kept, "ACST", true}, {ZoneName("UTC"), std::string("UTC"), true}, {"", std::string_view(), true},
      {"CET", "CEST", false}, {"", "UTC", false},
      {std::string(40, 'Z'), std::string(40, 'Z'), true},  // names of any length
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.view() << " " << c.b.view();
  EXPECT_TRUE(ZoneName("").empty());
  // A default-constructed DateTime names the UTC zone.
  EXPECT_EQ(DateTime{}.zone.view(), "UTC");
}

}  // namespace
}  // namespace value
