#include "net/mdns/wire.h"

#include <gtest/gtest.h>

#include "net/mdns/packet_builder_for_test.h"

namespace mdns {
namespace {

TEST(QueryName, JoinsTypeAndDomainWithoutOuterDots) {
  struct Case {
    std::string_view type, domain, want;
  } cases[] = {
      {"_lv._tcp.", "", "_lv._tcp.local."},
      {"_lv._tcp.", "local", "_lv._tcp.local."},
      {"_lv._tcp.", "local.", "_lv._tcp.local."},
      {"._lv._tcp", ".example.org.", "_lv._tcp.example.org."},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryName(c.type, c.domain), c.want) << c.type << " in " << c.domain;
}

TEST(EncodeQuery, IsOnePtrQuestionOfClassIn) {
  std::vector<uint8_t> want = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,  // ID 0, no flags, one question
                               3, '_', 'l', 'v', 4, '_', 't', 'c', 'p', 5, 'l', 'o', 'c', 'a', 'l', 0,
                               0, 12, 0, 1};  // PTR, IN
  EXPECT_EQ(EncodeQuery("_lv._tcp.local."), want);
}

TEST(DecodeResponse, ReadsTheRecordsWeUse) {
  PacketBuilder p;
  p.ptr("_lv._tcp.local.", "Office Daemon._lv._tcp.local.")
      .srv("Office Daemon._lv._tcp.local.", "Office.local.", 4242)
      .txt("Office Daemon._lv._tcp.local.", {"a=1", "b"})
      .a("Office.local.", {192, 168, 1, 20})
      .aaaa("Office.local.", {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, 0);
  auto records = DecodeResponse(p.bytes());
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 5u);
  EXPECT_EQ((*records)[0].owner, "_lv._tcp.local.");
  EXPECT_EQ((*records)[1].type, RecordType::SRV);
  EXPECT_EQ((*records)[1].target, "Office.local.");
  EXPECT_EQ((*records)[1].port, 4242);
  EXPECT_EQ((*records)[2].text, (std::vector<std::string>{"a=1", "b"}));
  EXPECT_EQ((*records)[3].address, (std::vector<uint8_t>{192, 168, 1, 20}));
  EXPECT_EQ((*records)[4].ttl, 0u);
  EXPECT_EQ((*records)[4].address.size(), 16u);
}

TEST(DecodeResponse, FollowsBackwardCompressionPointers) {
  // PTR _lv._tcp.local. -> x.<_lv._tcp.local.>, the owner and instance written with pointers.
  std::vector<uint8_t> m = {0, 0, 0x84, 0, 0, 0, 0, 2, 0, 0, 0, 0,
                            3, '_', 'l', 'v', 4, '_', 't', 'c', 'p', 5, 'l', 'o', 'c', 'a', 'l', 0,
                            0, 12, 0, 1, 0, 0, 0, 120, 0, 4, 1, 'x', 0xC0, 12,
                            0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 120, 0, 2, 0xC0, 38};
  auto records = DecodeResponse(m);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].target, "x._lv._tcp.local.");
  EXPECT_EQ((*records)[1].owner, "_lv._tcp.local.");
  EXPECT_EQ((*records)[1].target, "x._lv._tcp.local.");
}

// Each hostile datagram is rejected as a whole.
TEST(DecodeResponse, RejectsHostileDatagrams) {
  auto withOwner = [](std::vector<uint8_t> owner) {
    std::vector<uint8_t> m = {0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    m.insert(m.end(), owner.begin(), owner.end());
    std::vector<uint8_t> rest = {0, 1, 0, 1, 0, 0, 0, 120, 0, 4, 10, 0, 0, 1};
    m.insert(m.end(), rest.begin(), rest.end());
    return m;
  };
  std::vector<uint8_t> longName;
  for (int i = 0; i < 5; ++i) {
    longName.push_back(63);
    longName.insert(longName.end(), 63, 'a');
  }
  longName.push_back(0);
  auto valid = PacketBuilder().instance("_lv._tcp.local.", "x._lv._tcp.local.", "h.local.", 1, {10, 0, 0, 1}).bytes();
  auto truncated = std::vector<uint8_t>(valid.begin(), valid.end() - 3);
  auto query = valid;
  query[2] = 0;
  auto failed = valid;
  failed[3] = 3;  // NXDOMAIN
  auto countsTooHigh = valid;
  countsTooHigh[7] = 200;

  struct Case {
    const char* what;
    std::vector<uint8_t> datagram;
  } cases[] = {
      {"empty", {}},
      {"not DNS", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}},
      {"truncated", truncated},
      {"a query", query},
      {"an error response", failed},
      {"more records than bytes", countsTooHigh},
      {"pointer to itself", withOwner({0xC0, 12})},
      {"forward pointer", withOwner({0xC0, 14, 0})},
      {"loop through a label", withOwner({1, 'a', 0xC0, 12})},
      {"name over 255 bytes", withOwner(longName)},
      {"pointer past the end", withOwner({0xFF, 0xFF})},
      {"reserved label type", withOwner({0x40, 0})},
  };
  for (const auto& c : cases) EXPECT_FALSE(DecodeResponse(c.datagram)) << c.what;
}

}  // namespace
}  // namespace mdns
