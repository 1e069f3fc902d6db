/*
 * Table tests for the pure helpers in resolve.h, plus QueryWait: splitting and joining dnssd
 * names, filtering addresses, and the back-off between queries.
 */
#include "net/mdns/resolve.h"

#include <gtest/gtest.h>

#include "net/mdns/resolver.h"

namespace mdns {
namespace {

TEST(SplitDnssdHost, SplitsHostAndDomain) {
  // A split name gives a domain without its final dot, while an unsplit one gets "local." with its
  // dot. "office." has no inner dot and is kept whole.
  struct Case {
    std::string_view hostPart, host, domain;
  } cases[] = {
      {"Office.local.", "office", "local"},
      {"office", "office", "local."},
      {"office.local", "office.local", "local."},
      {"office.", "office.", "local."},
      {"a.b.example.", "a.b", "example"},
      {"", "", "local."},
  };
  for (const auto& c : cases) {
    auto split = SplitDnssdHost(c.hostPart);
    EXPECT_EQ(split.host, c.host) << c.hostPart;
    EXPECT_EQ(split.domain, c.domain) << c.hostPart;
  }
}

TEST(ResolveTarget, JoinsHostAndDomainLowerCased) {
  struct Case {
    std::string_view host, domain, want;
  } cases[] = {
      {"office", "local", "office.local."},
      {"Office", "local.", "office.local."},
      {"office.local", "local.", "office.local.local."},
      {"office.", "local.", "office.local."},  // not office..local.
      {"a.b", "Example", "a.b.example."},
  };
  // A host that already contains a domain is not trimmed: "office.local" in "local." becomes
  // office.local.local.
  for (const auto& c : cases) EXPECT_EQ(ResolveTarget(c.host, c.domain), c.want) << c.host << " in " << c.domain;
}

TEST(FilterAddresses, DropsLoopbackAndLinkLocalKeepingOrder) {
  ServiceAnswer answer;
  answer.port = 4242;
  answer.ipv4 = {{127, 0, 0, 1}, {169, 254, 3, 4}, {192, 168, 1, 20}, {127, 9, 9, 9}, {10, 0, 0, 1}};
  answer.ipv6 = {asio::ip::make_address_v6("fe80::1").to_bytes(), asio::ip::make_address_v6("2001:db8::5").to_bytes(),
                 asio::ip::make_address_v6("::1").to_bytes(), asio::ip::make_address_v6("febf::1").to_bytes()};
  std::vector<std::string> got;
  for (const auto& e : FilterAddresses(answer)) got.push_back(DialAddress(e));
  EXPECT_EQ(got, (std::vector<std::string>{"192.168.1.20:4242", "10.0.0.1:4242", "[2001:db8::5]:4242"}));

  ServiceAnswer onlyLocal;
  onlyLocal.ipv4 = {{127, 0, 0, 1}, {169, 254, 0, 1}};
  // Nothing left gives an empty list, not an error.
  EXPECT_TRUE(FilterAddresses(onlyLocal).empty());
}

TEST(QueryWait, StartsNearFourSecondsAndGrowsToSixty) {
  using std::chrono::milliseconds;
  // Traced: 4 s × 1.5^0 × (0.9 + 0.2 × 0.5) = 4000 ms. Each further query multiplies by 1.5,
  // giving 6000 and then 9000.
  EXPECT_EQ(QueryWait(1, 0.5), milliseconds(4000));
  EXPECT_EQ(QueryWait(2, 0.5), milliseconds(6000));
  EXPECT_EQ(QueryWait(3, 0.5), milliseconds(9000));
  EXPECT_EQ(QueryWait(20, 0.5), milliseconds(60000));
  // With random near 1, jitter alone would give about 65.99 s, but the second min holds the wait
  // at 60000.
  EXPECT_EQ(QueryWait(20, 0.999), milliseconds(60000));
  // The jitter factor runs from 0.9 to 1.1, so the first wait lies within 3.6 to 4.4 s.
  EXPECT_GE(QueryWait(1, 0.0), milliseconds(3600));
  EXPECT_LE(QueryWait(1, 0.999), milliseconds(4400));
}

}  // namespace
}  // namespace mdns
