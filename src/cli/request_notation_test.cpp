#include "cli/request_notation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

// Stand-ins that keep the notation's own rules in view: a value text "(bad)" fails to read, a
// key "name:int" is typed as an integer under "name", a key ending in ":nope" fails to coerce.
value::Result<value::Value> fakePreprocess(std::string_view text) {
  if (text == "(bad)") return value::fail("unreadable source");
  return value::Value(text);
}

value::Result<std::pair<std::string, value::Value>> fakeCoerce(std::string_view key, value::Value v) {
  if (key.ends_with(":nope")) return value::fail("unknown type: nope");
  if (key.ends_with(":int")) {
    return std::pair{std::string(key.substr(0, key.size() - 4)),
                     value::Value(static_cast<value::NativeInt>(std::stoll(*v.get<std::string>())))};
  }
  return std::pair{std::string(key), std::move(v)};
}

constexpr ParameterReaders fakes{fakePreprocess, fakeCoerce};

api::Request request(std::string name, value::Map parameters = {}) {
  return api::Request{std::move(name), std::move(parameters)};
}

TEST(RequestsFromArguments, Builds) {
  using value::NativeInt;
  const std::pair<std::vector<std::string>, std::vector<api::Request>> cases[] = {
      {{}, {}},
      {{"build.version", "build.revision"}, {request("build.version"), request("build.revision")}},
      {{"a", "x=1", "b", "y=2"}, {request("a", {{"x", "1"}}), request("b", {{"y", "2"}})}},
      {{"a", "x=1", "b", "x=2"}, {request("a", {{"x", "1"}}), request("b", {{"x", "2"}})}},
      {{"a", "x=1", "x:int=2"}, {request("a", {{"x", NativeInt{2}}})}},
      {{"a", "expr=a=b", "=v", "k="}, {request("a", {{"expr", "a=b"}, {"", "v"}, {"k", ""}})}},
      {{""}, {request("")}},
      {{"a", "-verbose", "--"}, {request("a"), request("-verbose"), request("--")}},
      {{"a", "a"}, {request("a"), request("a")}},
  };
  for (const auto& [words, expected] : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    auto requests = requestsFromArguments(words, fakes);
    ASSERT_TRUE(requests.has_value()) << requests.error().text();
    EXPECT_EQ(*requests, expected);
    for (const api::Request& r : *requests) EXPECT_TRUE(r.Parameters.has_value());
  }
}

TEST(RequestsFromArguments, Fails) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"a=b"}, "illegal parameter without request: a=b"},
      {{"=", "a"}, "illegal parameter without request: ="},
      {{"a", "x=1", "x=2"}, "illegal duplicate parameter: x=2"},
      {{"a", "x:int=1", "x=2"}, "illegal duplicate parameter: x=2"},
      {{"a", "=1", "=2"}, "illegal duplicate parameter: =2"},
      {{"a", "b", "x=(bad)"}, "invalid parameter: unreadable source"},
      {{"a", "x:nope=1"}, "invalid coercion: unknown type: nope"},
      // The first failure ends the call, whatever follows.
      {{"a", "x:nope=(bad)", "y=a=b"}, "invalid parameter: unreadable source"},
  };
  for (const auto& [words, message] : cases) {
    auto requests = requestsFromArguments(words, fakes);
    ASSERT_FALSE(requests.has_value()) << message;
    EXPECT_EQ(requests.error().text(), message);
  }
}

// Parameters in any order end in name order; a replaced name keeps its last value, also when
// the words run to many thousands and the replacement comes long after the first value.
TEST(RequestsFromArguments, ManyParametersInAnyOrderLastReplacementWins) {
  using value::NativeInt;
  std::vector<std::string> words{"a"};
  std::vector<value::Map::value_type> entries;
  for (int i = 20000; i > 0; --i) {
    words.push_back("p" + std::to_string(i) + "=" + std::to_string(i));
    entries.emplace_back("p" + std::to_string(i), value::Value(std::to_string(i)));
  }
  words.push_back("p7:int=70");
  words.push_back("p20000:int=1");
  entries.emplace_back("p7", value::Value(NativeInt{70}));
  entries.emplace_back("p20000", value::Value(NativeInt{1}));
  const value::Map expected = value::Map::FromEntries(std::move(entries));
  ASSERT_EQ(expected.size(), 20000u);
  words.push_back("b");
  words.push_back("p7=x");
  auto requests = requestsFromArguments(words, fakes);
  ASSERT_TRUE(requests.has_value()) << requests.error().text();
  EXPECT_EQ(*requests, (std::vector<api::Request>{request("a", expected), request("b", {{"p7", "x"}})}));

  // A name stored long before is still a duplicate, and so is one stored by a typed key.
  words.insert(words.end() - 2, "p19999=again");
  auto duplicate = requestsFromArguments(words, fakes);
  ASSERT_FALSE(duplicate.has_value());
  EXPECT_EQ(duplicate.error().text(), "illegal duplicate parameter: p19999=again");
  const std::vector<std::string> typedFirst{"a", "z:int=1", "y=2", "z=3"};
  EXPECT_EQ(requestsFromArguments(typedFirst, fakes).error().text(), "illegal duplicate parameter: z=3");
}

TEST(StringStack, TakesWordsInOrder) {
  const std::vector<std::string> words{"a", ""};
  stringStack stack = newStringStack(words);
  ASSERT_FALSE(stack.atEnd());
  EXPECT_EQ(stack.next(), "a");
  ASSERT_FALSE(stack.atEnd());
  EXPECT_EQ(stack.next(), "");
  EXPECT_TRUE(stack.atEnd());
}

}  // namespace
}  // namespace cli
