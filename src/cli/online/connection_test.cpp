/*
 * Tests how parseUrl splits daemon URLs into a scheme and what dialAddress yields for each, and
 * that text naming no daemon is refused.
 */
#include "cli/online/connection.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(DaemonUrl, DialAddresses) {
  const struct {
    std::string url, scheme, address;
  } cases[] = {
      {"lv://office.local:4242", "lv", "office.local:4242"},
      {"LV://[::1]:4242", "lv", "[::1]:4242"},
      {"lv://host", "lv", "host"},  // no default port: Dial reports it
      {"lv:///var/tmp/x/lvd", "lv", "/var/tmp/x/lvd"},
      {"lv://", "lv", ""},
      {"lv:", "lv", ""},
      {"lv:/var/tmp/x/lvd", "lv", "/var/tmp/x/lvd"},
      {"/var/tmp/x/lvd", "", "/var/tmp/x/lvd"},
      {"lv://ann:pw@host:4242/ignored?q#f", "lv", "host:4242"},
      {"dnssd://Office.local.", "dnssd", "Office.local."},
  };
  for (const auto& c : cases) {
    auto url = parseUrl(c.url);
    ASSERT_TRUE(url.has_value()) << c.url << ": " << url.error().text();
    EXPECT_EQ(url->scheme, c.scheme) << c.url;
    EXPECT_EQ(dialAddress(*url), c.address) << c.url;
  }
}

TEST(DaemonUrl, TextWithoutAddressIsRejected) {
  const struct {
    std::string url, error;
  } cases[] = {
      // Text after the scheme without "//" or "/" names no daemon: never the local one by accident.
      {"office.local:4242", "parse \"office.local:4242\": no daemon address in URL"},
      {"lv:office", "parse \"lv:office\": no daemon address in URL"},
  };
  for (const auto& c : cases) {
    auto url = parseUrl(c.url);
    ASSERT_FALSE(url.has_value()) << c.url;
    // Only the start of the error is compared, so more detail may follow it.
    EXPECT_TRUE(url.error().text().starts_with(c.error)) << url.error().text();
  }
}

}  // namespace
}  // namespace cli
