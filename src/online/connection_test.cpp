#include "online/connection.h"

#include <gtest/gtest.h>

namespace online {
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
      {"lv://h:1", "lv", "h:1"},
      {"lv://[::1]:65535", "lv", "[::1]:65535"},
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
      // A password that the generic syntax would cut short: its part after the "/" would be
      // dialled as a host or port.
      {"lv://ann:12/w@host:42", "parse \"lv://ann:xxxxx@host:42\": \"/\", \"?\" or \"#\" before the last \"@\""},
      {"dnssd://ann:pw?x@name.", "parse \"dnssd://ann:xxxxx@name.\": \"/\", \"?\" or \"#\" before the last \"@\""},
  };
  for (const auto& c : cases) {
    auto url = parseUrl(c.url);
    ASSERT_FALSE(url.has_value()) << c.url;
    EXPECT_TRUE(url.error().text().starts_with(c.error)) << url.error().text();
  }
}

TEST(DaemonUrl, PortsThatAreNoTcpPortAreRejected) {
  const struct {
    std::string url, port;
  } cases[] = {
      {"lv://127.0.0.1:99999", ":99999"},     // would wrap around to 34463
      {"lv://127.0.0.1:", ":"},               // would dial port 0
      {"lv://127.0.0.1:0", ":0"},
      {"lv://[::1]:65536", ":65536"},
      {"lv://ann:secret@h:70000", ":70000"},  // the password stays out of the text
      {"dnssd://office.local.:0", ":0"},
      {"lv://h:+1", ":+1"},                   // not digits: the parser's own text
      {"lv://h:0x10", ":0x10"},
  };
  for (const auto& c : cases) {
    auto url = parseUrl(c.url);
    ASSERT_FALSE(url.has_value()) << c.url;
    EXPECT_TRUE(url.error().text().find("invalid port \"" + c.port + "\" after host") != std::string::npos)
        << url.error().text();
    EXPECT_EQ(url.error().text().find("secret"), std::string::npos);
  }
}

TEST(DaemonUrl, ResolvedAddressesGetTheSamePortCheck) {
  EXPECT_FALSE(invalidPort("198.18.0.2:4242"));
  EXPECT_FALSE(invalidPort("[2001:db8::6]:4242"));
  EXPECT_FALSE(invalidPort("host"));  // no port written: Dial reports it
  EXPECT_EQ(invalidPort("198.18.0.2:0"), "invalid port \":0\" after host (a port is 1 to 65535)");
  EXPECT_TRUE(invalidPort("[2001:db8::6]:0"));
}

}  // namespace
}  // namespace online
