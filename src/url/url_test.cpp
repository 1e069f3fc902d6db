#include "url/url.h"

#include <gtest/gtest.h>

namespace url {
namespace {

TEST(Url, Parts) {
  const struct {
    std::string text, scheme, host, path;
    bool opaque;
  } cases[] = {
      {"lv://office.local:4242", "lv", "office.local:4242", "", false},
      {"LV://[::1]:4242", "lv", "[::1]:4242", "", false},
      {"lv:///var/tmp/x%20y/lvd", "lv", "", "/var/tmp/x y/lvd", false},
      {"lv://", "lv", "", "", false},
      {"lv:", "lv", "", "", false},
      {"lv:/var/tmp/lvd", "lv", "", "/var/tmp/lvd", false},
      {"/var/tmp/lvd", "", "", "/var/tmp/lvd", false},
      {"file:///tmp/a.json", "file", "", "/tmp/a.json", false},
      {"file://host/tmp/a%2Fb", "file", "host", "/tmp/a/b", false},
      {"https://example.test/p?q=1#f", "https", "example.test", "/p", false},
      {"30", "", "", "30", false},
      {"office.local:4242", "office.local", "", "", true},
      {"file:name", "file", "", "", true},
  };
  for (const auto& c : cases) {
    auto url = Parse(c.text);
    ASSERT_TRUE(url.has_value()) << c.text << ": " << url.error().text();
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
    EXPECT_EQ(url->opaque, c.opaque) << c.text;
  }
}

TEST(Url, UserInformation) {
  auto both = Parse("lv://ann%40home:p%3Ass@host:4242");
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->username, "ann@home");
  EXPECT_EQ(both->password, "p:ss");
  EXPECT_EQ(both->host, "host:4242");
  auto emptyPassword = Parse("lv://ann:@host:4242");
  ASSERT_TRUE(emptyPassword.has_value());
  EXPECT_EQ(emptyPassword->password, "");
  auto nameOnly = Parse("lv://ann@host:4242");
  ASSERT_TRUE(nameOnly.has_value());
  EXPECT_EQ(nameOnly->username, "ann");
  EXPECT_FALSE(nameOnly->password.has_value());
}

TEST(Url, Rejected) {
  const struct {
    std::string text, error;
  } cases[] = {
      {"127.0.0.1:4242", "parse \"127.0.0.1:4242\": first path segment in URL cannot contain colon"},
      {":4242", "parse \":4242\": missing protocol scheme"},
      {"lv://host:42x", "parse \"lv://host:42x\": invalid port \":42x\" after host"},
      // The password never appears in the message.
      {"lv://ann:secret@host:x", "parse \"lv://ann:xxxxx@host:x\": invalid port \":x\" after host"},
      // A fragment of what may be a password is not quoted either.
      {"lv://ann:Pass/Word@host:42", "parse \"lv://ann:xxxxx@host:42\": invalid port after host"},
      {"file://ann:12/%zz@host/x", "parse \"file://ann:xxxxx@host/x\": invalid URL escape"},
      {"lv://ann:[x]/y@host", "parse \"lv://ann:xxxxx@host\": invalid port after host"},
      {"lv://ho\nst:1", "parse \"lv://ho\\nst:1\": invalid control character in URL"},
      {"lv://[::1:4242", "parse \"lv://[::1:4242\": missing ']' in host"},
      {"file:///tmp/%zz", "parse \"file:///tmp/%zz\": invalid URL escape \"%zz\""},
      {"file:///tmp/a%4", "parse \"file:///tmp/a%4\": invalid URL escape \"%4\""},
      {"lv://a%zz:pw@host", "parse \"lv://a%zz:xxxxx@host\": invalid userinfo"},
  };
  for (const auto& c : cases) {
    auto url = Parse(c.text);
    ASSERT_FALSE(url.has_value()) << c.text;
    EXPECT_EQ(url.error().text(), c.error);
  }
}

TEST(Url, Redacted) {
  const struct {
    std::string text, redacted;
    bool cutShort;
  } cases[] = {
      {"lv://ann:Pass/Word@host:42", "lv://ann:xxxxx@host:42", true},
      {"lv://ann:p@ss:w/rd%@/tmp/x.sock", "lv://ann:xxxxx@/tmp/x.sock", true},
      {"lv:ann:S3cretPW@host", "lv:ann:xxxxx@host", false},
      {"dnssd://ann:pw?x@name.", "dnssd://ann:xxxxx@name.", true},
      {"lv://ann:pw#x@host:1", "lv://ann:xxxxx@host:1", true},
      {"lv://ann:p@ss@host:1", "lv://ann:xxxxx@host:1", false},
      {"ann:pw@host", "ann:xxxxx@host", false},
      {"//ann:pw@host", "//ann:xxxxx@host", false},
      {"LV://ann:@host", "LV://ann:xxxxx@host", false},
      // Nothing that can be a password: unchanged.
      {"lv://ann@host:1", "lv://ann@host:1", false},
      {"lv:///tmp/a@b.sock", "lv:///tmp/a@b.sock", false},
      {"lv://host:42", "lv://host:42", false},
      {"lv://host:1/p:q", "lv://host:1/p:q", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Redacted(c.text), c.redacted) << c.text;
    EXPECT_EQ(UserInfoCutShort(c.text), c.cutShort) << c.text;
  }
}

TEST(Url, WrittenPort) {
  const struct {
    std::string hostPart;
    std::optional<std::string> port;
  } cases[] = {
      {"host:4242", "4242"}, {"host:", ""},   {"host", std::nullopt}, {"[::1]:4242", "4242"},
      {"[::1]", std::nullopt}, {"[::1]:", ""}, {"", std::nullopt},     {"a:b:7", "7"},
  };
  for (const auto& c : cases) {
    const auto port = WrittenPort(c.hostPart);
    EXPECT_EQ(port ? std::optional<std::string>(*port) : std::nullopt, c.port) << c.hostPart;
  }
}

TEST(Url, PortNumber) {
  const struct {
    std::string digits;
    std::optional<std::uint16_t> number;
  } cases[] = {
      {"1", 1},           {"4242", 4242},         {"65535", 65535},  {"04242", 4242},
      {"000000000000000000000080", 80},           {"0", std::nullopt}, {"00", std::nullopt},
      {"65536", std::nullopt}, {"99999", std::nullopt}, {"18446744073709551617", std::nullopt},
      {"", std::nullopt},  {"+1", std::nullopt},   {"-1", std::nullopt}, {"0x10", std::nullopt},
      {" 80", std::nullopt}, {"80 ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PortNumber(c.digits), c.number) << c.digits;
}

}  // namespace
}  // namespace url
