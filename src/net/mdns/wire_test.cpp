/*
 * Tests the wire layer through its three entry points: QueryName's joining, EncodeQuery's bytes
 * and refusals, and DecodeResponse on datagrams from PacketBuilder or written byte by byte. The
 * hand-written datagrams share a 12-byte header whose third byte 0x84 sets the response and
 * authoritative bits with opcode and rcode 0, and whose eighth byte is the low half of the answer
 * count. A rejected datagram yields nothing at all, not the records read before the fault.
 */
#include "net/mdns/wire.h"

#include <gtest/gtest.h>

#include "net/mdns/packet_builder_for_test.h"

namespace mdns {
namespace {

// Dots are trimmed from both ends of each part before joining, so all four cases end in one final
// dot; an empty domain becomes local.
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
  // Each label follows its length byte (3 for _lv, 4 for _tcp, 5 for local), then the root's 0;
  // the last four bytes are type 12 and class 1, high byte first.
  std::vector<uint8_t> want = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,  // ID 0, no flags, one question
                               3, '_', 'l', 'v', 4, '_', 't', 'c', 'p', 5, 'l', 'o', 'c', 'a', 'l', 0,
                               0, 12, 0, 1};  // PTR, IN
  EXPECT_EQ(EncodeQuery("_lv._tcp.local."), want);
}

TEST(EncodeQuery, ReadsEscapesAndRefusesNamesThatCannotBeSent) {
  auto label = [](std::string_view text) {
    std::vector<uint8_t> wire = {uint8_t(text.size())};
    wire.insert(wire.end(), text.begin(), text.end());
    return wire;
  };
  // 64 bytes is one past the 63-byte label limit, so encodeName's endLabel refuses it.
  std::string longLabel(64, 'a');
  std::string longName;
  // Each 60-byte label is allowed alone, but five of them take 5 × 61 + 1 = 306 wire bytes, over
  // 255.
  for (int i = 0; i < 5; ++i) longName += std::string(60, 'a') + ".";
  struct Case {
    std::string name;
    // No name that encodes has zero bytes (the root alone is {0}), so an empty vector can mark a
    // refusal.
    std::vector<uint8_t> wantName;  // empty: no query
  } cases[] = {
      {"a\\.b.local.", [&] {
         auto w = label("a.b");
         auto l = label("local");
         w.insert(w.end(), l.begin(), l.end());
         w.push_back(0);
         return w;
       }()},
      {"\\032x\\255.", [&] {
         // \032 reads as byte 32 and \255 as byte 255, one byte each, giving a three-byte label.
         auto w = label(std::string("\x20x\xFF", 3));
         w.push_back(0);
         return w;
       }()},
      {".", {0}},
      {"a..local.", {}},
      {longLabel + ".local.", {}},
      {longName, {}},
      {"a\\256.", {}},
      {"a\\12.", {}},
      {"a\\", {}},
  };
  for (const auto& c : cases) {
    auto query = EncodeQuery(c.name);
    if (c.wantName.empty()) {
      EXPECT_TRUE(query.empty()) << c.name;
      continue;
    }
    // The name is what lies between the 12-byte header and the 4 bytes of type and class.
    ASSERT_EQ(query.size(), 12 + c.wantName.size() + 4) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(query.begin() + 12, query.end() - 4), c.wantName) << c.name;
  }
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
  // Records come out in the order they were written, so each index matches one builder call.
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
  // The PTR data at offset 38 is label x then a pointer to offset 12; the second record's data
  // points to 38 from offset 52, so every jump goes backwards.
  auto records = DecodeResponse(m);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].target, "x._lv._tcp.local.");
  EXPECT_EQ((*records)[1].owner, "_lv._tcp.local.");
  EXPECT_EQ((*records)[1].target, "x._lv._tcp.local.");
}

TEST(DecodeResponse, WritesNamesInPresentationForm) {
  // A PTR whose instance label holds a dot, a space, a quote and a byte above ASCII.
  std::vector<uint8_t> m = {0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 'x', 0, 0, 12, 0, 1, 0, 0, 0, 120, 0, 8,
                            6, 'a', '.', ' ', '"', 0xE9, 'b', 0};
  auto records = DecodeResponse(m);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ((*records)[0].owner, "x.");
  // The dot and the quote get a backslash; the space (32) and 0xE9 (233) are not printable-plain
  // and become \032 and \233.
  EXPECT_EQ((*records)[0].target, "a\\.\\032\\\"\\233b.");
}

TEST(DecodeResponse, ReadsTxtStringsAsSent) {
  struct Case {
    std::vector<uint8_t> data;
    std::vector<std::string> want;
  } cases[] = {
      {{}, {}},
      {{0}, {""}},
      {{3, 'a', '=', '1', 0, 1, 'b'}, {"a=1", "", "b"}},
  };
  for (const auto& c : cases) {
    // The data length is written as one byte of its two-byte field, so each case stays under 256
    // bytes.
    std::vector<uint8_t> m = {0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 'x', 0, 0, 16, 0, 1, 0, 0, 0, 120,
                              0, uint8_t(c.data.size())};
    m.insert(m.end(), c.data.begin(), c.data.end());
    auto records = DecodeResponse(m);
    ASSERT_TRUE(records) << c.data.size();
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ((*records)[0].text, c.want);
  }
}

// Records of other types and classes are passed over; those of ours must still be well formed.
TEST(DecodeResponse, KeepsOnlyClassInButChecksEveryRecordOfOurTypes) {
  auto withRecord = [](uint16_t type, uint16_t klass, std::vector<uint8_t> data) {
    // The owner is "x.", there is no question, and the class is written whole, so 0x8001 carries
    // the cache-flush bit that DecodeResponse masks off.
    std::vector<uint8_t> m = {0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 'x', 0,
                              uint8_t(type >> 8), uint8_t(type), uint8_t(klass >> 8), uint8_t(klass),
                              0, 0, 0, 120, 0, uint8_t(data.size())};
    m.insert(m.end(), data.begin(), data.end());
    return m;
  };
  // An A of class CH is skipped when well formed but rejects the datagram when its data is 3
  // bytes, since readData checks our types whatever the class.
  struct Case {
    const char* what;
    std::vector<uint8_t> datagram;
    std::optional<size_t> want;  // records kept, or nothing for a rejected datagram
  } cases[] = {
      {"A of class IN with cache-flush", withRecord(1, 0x8001, {10, 0, 0, 1}), 1},
      {"A of class CH", withRecord(1, 3, {10, 0, 0, 1}), 0},
      {"HINFO", withRecord(13, 1, {1, 'a', 1, 'b'}), 0},
      {"A of 3 bytes", withRecord(1, 1, {10, 0, 0}), std::nullopt},
      {"A of 3 bytes, class CH", withRecord(1, 3, {10, 0, 0}), std::nullopt},
      {"AAAA of 4 bytes", withRecord(28, 1, {10, 0, 0, 1}), std::nullopt},
      {"SRV without a target", withRecord(33, 1, {0, 0, 0, 0, 0, 80}), std::nullopt},
      {"SRV with bytes after its target", withRecord(33, 1, {0, 0, 0, 0, 0, 80, 0, 0}), std::nullopt},
      {"PTR with bytes after its name", withRecord(12, 1, {1, 'y', 0, 0}), std::nullopt},
      {"TXT string past its record", withRecord(16, 1, {3, 'a', 'b'}), std::nullopt},
  };
  for (const auto& c : cases) {
    auto records = DecodeResponse(c.datagram);
    ASSERT_EQ(records.has_value(), c.want.has_value()) << c.what;
    if (records) {
      EXPECT_EQ(records->size(), *c.want) << c.what;
    }
  }
}

// Each hostile datagram is rejected as a whole.
TEST(DecodeResponse, RejectsHostileDatagrams) {
  auto withOwner = [](std::vector<uint8_t> owner) {
    // The owner bytes start at offset 12 and are followed by a valid A record, so only the name
    // can make the datagram fail.
    std::vector<uint8_t> m = {0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    m.insert(m.end(), owner.begin(), owner.end());
    std::vector<uint8_t> rest = {0, 1, 0, 1, 0, 0, 0, 120, 0, 4, 10, 0, 0, 1};
    m.insert(m.end(), rest.begin(), rest.end());
    return m;
  };
  // readName's count starts at 1 and adds 64 per label, passing 255 at the fourth (1 + 4 × 64 =
  // 257).
  std::vector<uint8_t> longName;
  for (int i = 0; i < 5; ++i) {
    longName.push_back(63);
    longName.insert(longName.end(), 63, 'a');
  }
  longName.push_back(0);
  auto valid = PacketBuilder().instance("_lv._tcp.local.", "x._lv._tcp.local.", "h.local.", 1, {10, 0, 0, 1}).bytes();
  // Cutting 3 bytes leaves the datagram shorter than what its header and lengths promise.
  auto truncated = std::vector<uint8_t>(valid.begin(), valid.end() - 3);
  auto query = valid;
  // A third byte of 0 clears the response bit.
  query[2] = 0;
  auto failed = valid;
  failed[3] = 3;  // NXDOMAIN
  auto countsTooHigh = valid;
  // 200 answers cannot fit in the bytes that follow, so reading runs off the end.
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
  // Pointers to offset 12 from a name starting at 12 are not strictly backwards, and 0xFF 0xFF
  // aims at 0x3FFF, far forward, so each is refused.
  for (const auto& c : cases) EXPECT_FALSE(DecodeResponse(c.datagram)) << c.what;
}

}  // namespace
}  // namespace mdns
