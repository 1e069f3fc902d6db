#include "online/netrc.h"

#include <gtest/gtest.h>

namespace online {
namespace {

TEST(Netrc, ReadsEntriesMacrosAndComments) {
  const auto netrc = parseNetrc(
      "# credentials\n"
      "machine host:4242 login ann password s3cret\n"
      "machine Host:4242\n  login bob # a comment\n  password x account acct\n"
      "macdef init\ncd /pub\nls\n\n"
      "default login anonymous password #guest\n");
  ASSERT_TRUE(netrc) << netrc.error().text();
  ASSERT_EQ(netrc->entries.size(), 3u);
  EXPECT_EQ(netrc->find("host:4242")->login, "ann");
  EXPECT_EQ(netrc->find("host:4242")->password, "s3cret");
  EXPECT_EQ(netrc->find("Host:4242")->login, "bob");
  EXPECT_EQ(netrc->find("Host:4242")->account, "acct");
  EXPECT_EQ(netrc->find("host")->login, "anonymous");  // no port: falls to the default entry
  EXPECT_EQ(netrc->find("")->password, "#guest");
}

TEST(Netrc, FindWithoutDefault) {
  const auto netrc = parseNetrc("machine a login x");
  ASSERT_TRUE(netrc);
  EXPECT_EQ(netrc->find("b"), nullptr);
  EXPECT_TRUE(parseNetrc("")->entries.empty());
}

TEST(Netrc, SyntaxErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"machine a\nfoo bar", "line 2: keyword expected; got foo"},
      {"default\n\nmachine a", "line 3: default token must appear after all machine tokens"},
      {"default\ndefault", "line 2: multiple default token"},
      {"login ann", "line 1: unexpected token login "},
      {"machine a login x\n login y", "line 2: unexpected token login "},
      {"password p", "line 1: unexpected token password"},
      {"machine a password p password q", "line 1: unexpected token password"},
      {"account z", "line 1: unexpected token account"},
      {"machine a account z\naccount w", "line 2: unexpected token account"},
      {"macdef m\nbody\nline\n\nbogus", "line 5: keyword expected; got bogus"},
      // A word after a password may be the rest of it: never quoted. After other values it is.
      {"machine a login ann password my secret", "line 1: keyword expected; got (hidden: it follows a password)"},
      {"machine a password p\n  secret login ann", "line 2: keyword expected; got (hidden: it follows a password)"},
      {"machine a login ann smith password p", "line 1: keyword expected; got smith"},
      {"machine a password p login ann smith", "line 1: keyword expected; got smith"},
  };
  for (const auto& c : cases) {
    const auto netrc = parseNetrc(c.text);
    ASSERT_FALSE(netrc) << c.text;
    EXPECT_EQ(netrc.error().text(), c.error);
  }
}

TEST(Netrc, EmptyFirstValueMayBeSetLater) {
  // An empty login (keyword at the end of a line of input) is not "set" yet.
  const auto netrc = parseNetrc("machine a login");
  ASSERT_TRUE(netrc);
  EXPECT_EQ(netrc->find("a")->login, "");
}

}  // namespace
}  // namespace online
