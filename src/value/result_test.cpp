#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "value/error.h"
#include "value/expected.h"

namespace value {
namespace {

// A value with tail padding, inside an optional with its own and bigger than the error: where a
// faulty expected keeps its has-value flag in that padding, copying the optional in overwrites
// the flag.
struct Small {
  std::int64_t number;
  std::int32_t part;
  char mark;
  bool operator==(const Small&) const = default;
};

template <class R>
void buildAndCheckManyTimes() {
  for (int i = 0; i < 1000; ++i) {
    const Small small{i, -i, static_cast<char>('a' + i % 26)};
    const std::optional<Small> some = small;
    struct Case {
      const char* how;
      R result;
      std::optional<Small> expected;
    };
    R assigned = fail("before");
    assigned = some;
    R reassigned = fail("before");
    reassigned = R(some);
    R moved{R(std::optional<Small>(small))};
    R copied = moved;
    const Case cases[] = {
        {"from a value", R(some), some},
        {"from an empty optional", R(std::nullopt), std::nullopt},
        {"in place", R(std::in_place, small), some},
        {"assigned over an error", std::move(assigned), some},
        {"an expected assigned over an error", std::move(reassigned), some},
        {"moved", std::move(moved), some},
        {"copied", copied, some},
    };
    for (const Case& c : cases) {
      ASSERT_TRUE(c.result.has_value()) << c.how << ", round " << i;
      EXPECT_EQ(*c.result, c.expected) << c.how << ", round " << i;
    }
    R failed = fail("no " + std::to_string(i));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().text(), "no " + std::to_string(i));
  }
}

TEST(Result, KeepsItsStateForAnOptionalOfASmallStruct) { buildAndCheckManyTimes<Result<std::optional<Small>>>(); }

// Our own expected, whichever one Result is on this standard library.
TEST(Expected, KeepsItsStateForAnOptionalOfASmallStruct) {
  buildAndCheckManyTimes<Expected<std::optional<Small>, Error>>();
}

TEST(Expected, VoidAndValueOr) {
  Expected<void, Error> done;
  EXPECT_TRUE(done.has_value());
  done = Expected<void, Error>(fail("late"));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "late");
  Expected<std::string, Error> text = fail("none");
  EXPECT_EQ(text.value_or("fallback"), "fallback");
  EXPECT_THROW(text.value(), std::bad_expected_access<Error>);
  text = std::string("some");
  EXPECT_EQ(text.value_or("fallback"), "some");
}

}  // namespace
}  // namespace value
