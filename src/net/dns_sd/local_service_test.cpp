/*
 * Checks that the lookup fails at once with the shared not-supported error, matched by identity
 * through is() and by its text.
 */
#include "net/dns_sd/local_service.h"

#include <gtest/gtest.h>

namespace dns_sd {
namespace {

TEST(LookupLocalService, IsNotSupportedHere) {
  auto found = LookupLocalService(std::chrono::seconds(1));
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().is(ErrNotSupported()));
  EXPECT_EQ(found.error().text(), "local service discovery is not supported on this device");
}

}  // namespace
}  // namespace dns_sd
