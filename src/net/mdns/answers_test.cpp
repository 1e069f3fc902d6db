/*
 * Feeds AnswerCache datagrams built with PacketBuilder and checks which instances each Take
 * delivers, reduced to their host names by hosts(). The cases cover delivery once until a goodbye,
 * completion spread over several messages, address order and case-blind host matching, records
 * about other names, several instances in one message, and the bounds on remembered instances and
 * addresses.
 */
#include "net/mdns/answers.h"

#include <gtest/gtest.h>

#include "net/mdns/packet_builder_for_test.h"

namespace mdns {
namespace {

constexpr std::string_view lvType = "_lv._tcp.local.";
constexpr std::string_view office = "Office Daemon._lv._tcp.local.";
constexpr std::array<uint8_t, 4> officeIp = {192, 168, 1, 20};

// Reduces a delivery to its host names so it compares as one vector; an empty vector means Take
// delivered nothing.
std::vector<std::string> hosts(const std::vector<ServiceAnswer>& answers) {
  std::vector<std::string> out;
  for (const auto& a : answers) out.push_back(a.hostName);
  return out;
}

using Hosts = std::vector<std::string>;

TEST(AnswerCache, DeliversACompleteInstanceOnceUntilItsGoodbye) {
  AnswerCache cache(lvType);
  auto announce = PacketBuilder().instance(lvType, office, "Office.local.", 4242, officeIp).bytes();
  // The same records with time to live 0: the PTR goodbye erases the instance first, so the SRV,
  // TXT and A goodbyes that follow find nothing to change.
  auto goodbye = PacketBuilder().instance(lvType, office, "Office.local.", 4242, officeIp, 0).bytes();

  auto first = cache.Take(announce);
  ASSERT_EQ(hosts(first), Hosts{"Office.local."});
  EXPECT_EQ(first[0].instance, "Office\\032Daemon._lv._tcp.local.");  // presentation form
  EXPECT_EQ(first[0].port, 4242);
  EXPECT_EQ(first[0].text, Hosts{"v=1"});
  EXPECT_EQ(first[0].ipv4, (std::vector<std::array<uint8_t, 4>>{officeIp}));

  // Repeating the announce refreshes the instance, but its delivered flag stays set, so nothing
  // comes out.
  EXPECT_EQ(hosts(cache.Take(announce)), Hosts{});
  EXPECT_EQ(hosts(cache.Take(goodbye)), Hosts{});
  EXPECT_EQ(cache.size(), 0u);
  // The goodbye erased the entry, so the announce creates a fresh Instance with delivered unset,
  // and it is delivered again.
  EXPECT_EQ(hosts(cache.Take(announce)), Hosts{"Office.local."});
}

TEST(AnswerCache, WaitsForAnAddressAcrossMessages) {
  AnswerCache cache(lvType);
  // PTR and SRV give the instance a host but no address, so deliverComplete holds it back. The
  // second message repeats the same host, so nothing is cleared, and its A record completes the
  // instance.
  EXPECT_EQ(hosts(cache.Take(PacketBuilder().ptr(lvType, office).srv(office, "office.local.", 1).bytes())),
            Hosts{});
  EXPECT_EQ(hosts(cache.Take(PacketBuilder().srv(office, "office.local.", 1).a("office.local.", officeIp).bytes())),
            Hosts{"office.local."});
}

TEST(AnswerCache, KeepsAddressesInRecordOrderPerFamily) {
  AnswerCache cache(lvType);
  // Only the leading bytes are given; the rest of each array is zero.
  std::array<uint8_t, 16> v6a{0xfe, 0x80}, v6b{0x20, 0x01, 0x0d, 0xb8};
  auto got = cache.Take(PacketBuilder()
                            .ptr(lvType, office)
                            .srv(office, "h.local.", 1)
                            .aaaa("h.local.", v6a)
                            .a("H.LOCAL.", {127, 0, 0, 1})
                            .aaaa("h.local.", v6b)
                            .a("h.local.", officeIp)
                            .bytes());
  ASSERT_EQ(got.size(), 1u);
  // Within each family, addresses keep record order even though A and AAAA records interleave in
  // the datagram.
  EXPECT_EQ(got[0].ipv4, (std::vector<std::array<uint8_t, 4>>{{127, 0, 0, 1}, officeIp}));
  EXPECT_EQ(got[0].ipv6, (std::vector<std::array<uint8_t, 16>>{v6a, v6b}));
}

TEST(AnswerCache, IgnoresRecordsForOtherNames) {
  // In the last case, flags 0 make the datagram something other than a response.
  struct Case {
    const char* what;
    std::vector<uint8_t> datagram;
  } cases[] = {
      {"another service", PacketBuilder().instance("_other._tcp.local.", "x._other._tcp.local.", "h.local.", 1, officeIp).bytes()},
      {"another domain", PacketBuilder().instance("_lv._tcp.example.", "x._lv._tcp.example.", "h.example.", 1, officeIp).bytes()},
      {"SRV of an instance never named", PacketBuilder().srv(office, "h.local.", 1).a("h.local.", officeIp).bytes()},
      {"address of another host", PacketBuilder().ptr(lvType, office).srv(office, "h.local.", 1).a("g.local.", officeIp).bytes()},
      {"a query", PacketBuilder(0).instance(lvType, office, "h.local.", 1, officeIp).bytes()},
  };
  // Each case gets a fresh cache, so an earlier case cannot make an instance known.
  for (const auto& c : cases) {
    AnswerCache cache(lvType);
    EXPECT_EQ(hosts(cache.Take(c.datagram)), Hosts{}) << c.what;
  }
}

TEST(AnswerCache, DeliversEveryInstanceOfAMessageInOrder) {
  AnswerCache cache(lvType);
  auto got = cache.Take(PacketBuilder()
                            .instance(lvType, "b._lv._tcp.local.", "same.local.", 1, officeIp)
                            .instance(lvType, "a._lv._tcp.local.", "same.local.", 2, officeIp)
                            .bytes());
  // One A record of same.local. attaches to both instances, since both share that host.
  EXPECT_EQ(hosts(got), (Hosts{"same.local.", "same.local."}));
  // got[0] is b, not a: delivery follows order of first mention in the datagram, not the map's
  // sorted key order.
  EXPECT_EQ(got[0].port, 1);
}

TEST(AnswerCache, RemembersABoundedNumberOfInstancesAndAddresses) {
  AnswerCache cache(lvType);
  // Each datagram carries only a PTR. Once 256 instances are known, notePointers skips new names,
  // so 266 names leave exactly maxInstances entries.
  for (size_t i = 0; i < maxInstances + 10; ++i) {
    std::string name = "i" + std::to_string(i) + "._lv._tcp.local.";
    cache.Take(PacketBuilder().ptr(lvType, name).bytes());
  }
  EXPECT_EQ(cache.size(), maxInstances);

  AnswerCache flooded(lvType);
  flooded.Take(PacketBuilder().ptr(lvType, office).srv(office, "h.local.", 1).bytes());
  PacketBuilder many;
  // 100 A records for one host. addAddress stops adding at maxAddresses, so the first 32 are kept
  // in order, starting with 10.0.0.0.
  for (uint8_t i = 0; i < 100; ++i) many.a("h.local.", {10, 0, 0, i});
  auto got = flooded.Take(many.bytes());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].ipv4.size(), maxAddresses);
  EXPECT_EQ(got[0].ipv4[0], (std::array<uint8_t, 4>{10, 0, 0, 0}));
}

}  // namespace
}  // namespace mdns
