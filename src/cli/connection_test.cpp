/*
 * Table tests for parseUrl and dialAddress. They cover accepted URLs with the scheme and address
 * each yields, percent-decoded user information, and rejected URLs with the start of their error
 * text.
 */
#include "cli/connection.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(Url, DialAddresses) {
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
  // ASSERT stops the test at the first case that fails to parse, since the checks below
  // dereference the result.
  for (const auto& c : cases) {
    auto url = parseUrl(c.url);
    ASSERT_TRUE(url.has_value()) << c.url << ": " << url.error().text();
    EXPECT_EQ(url->scheme, c.scheme) << c.url;
    EXPECT_EQ(dialAddress(*url), c.address) << c.url;
  }
}

TEST(Url, UserInformation) {
  // "%40" decodes to '@' and "%3A" to ':', so an escaped '@' or ':' does not split the userinfo.
  auto both = parseUrl("lv://ann%40home:p%3Ass@host:4242");
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->username, "ann@home");
  EXPECT_EQ(both->password, "p:ss");
  // An empty password after "ann:" is present but empty, while "ann@" with no colon leaves the
  // optional unset.
  auto emptyPassword = parseUrl("lv://ann:@host:4242");
  ASSERT_TRUE(emptyPassword.has_value());
  EXPECT_EQ(emptyPassword->password, "");
  auto nameOnly = parseUrl("lv://ann@host:4242");
  ASSERT_TRUE(nameOnly.has_value());
  EXPECT_EQ(nameOnly->username, "ann");
  EXPECT_FALSE(nameOnly->password.has_value());
}

TEST(Url, Rejected) {
  const struct {
    std::string url, error;
  } cases[] = {
      // Text after the scheme without "//" or "/" names no daemon: never the local one by accident.
      {"office.local:4242", "parse \"office.local:4242\": no daemon address in URL"},
      {"127.0.0.1:4242", "parse \"127.0.0.1:4242\": first path segment in URL cannot contain colon"},
      {":4242", "parse \":4242\": missing protocol scheme"},
      {"lv://host:42x", "parse \"lv://host:42x\": invalid port \":42x\" after host"},
      // The password never appears in the message.
      {"lv://ann:secret@host:x", "parse \"lv://ann@host:x\": invalid port \":x\" after host"},
      {"lv://ho\nst:1", "parse \"lv://ho\nst:1\": invalid control character in URL"},
      {"lv://[::1:4242", "parse \"lv://[::1:4242\": missing ']' in host"},
  };
  for (const auto& c : cases) {
    auto url = parseUrl(c.url);
    ASSERT_FALSE(url.has_value()) << c.url;
    // This is a prefix match, since some messages carry more after the reason, such as the hint
    // that follows "no daemon address in URL".
    EXPECT_TRUE(url.error().text().starts_with(c.error)) << url.error().text();
  }
}

}  // namespace
}  // namespace cli
