/*
 * Checks the binary plist reader and writer against hand-built documents. Small helpers lay out
 * big-endian numbers, objects, the offset table and the 32-byte trailer the way the reader expects
 * them, so that tests can compare written bytes exactly and can feed the reader input that no
 * writer would make. The tests run from round trips of every value kind, through exact encodings
 * and every offset and reference width, to rejected input: cycles, deep nesting, expanding shared
 * objects, lying counts and every truncation.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "plist/plist.h"

namespace plist {
namespace {

using value::Value;

// Each int is cut down to one char, so 0xff gives the byte FF.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// Writes `n` big-endian in `size` bytes and keeps only the low ones: big(0x0102, 1) is the byte
// 02, and big(1, 8) is seven zero bytes followed by 01.
std::string big(std::uint64_t n, int size) {
  std::string s;
  for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) s += static_cast<char>(n >> shift);
  return s;
}

// Assembles a binary list from encoded objects, with the given offset and reference sizes.
std::string assemble(const std::vector<std::string>& objects, int offsetSize, int refSize, std::uint64_t top = 0,
                     std::uint64_t countOverride = 0) {
  // Each offset is taken before its object is appended, so the first object sits right after the
  // 8-byte header, at offset 8.
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (auto& o : objects) {
    offsets.push_back(out.size());
    out += o;
  }
  std::uint64_t table = out.size();
  for (auto o : offsets) out += big(o, offsetSize);
  // The trailer's 32 bytes: six unused zero bytes, the offset and reference sizes, then the count,
  // the top object and the table's offset, eight bytes each.
  out += std::string(6, '\0');
  out += static_cast<char>(offsetSize);
  out += static_cast<char>(refSize);
  // A nonzero countOverride replaces the true count, so that a trailer can claim more objects than
  // its table holds.
  out += big(countOverride ? countOverride : objects.size(), 8);
  out += big(top, 8);
  out += big(table, 8);
  return out;
}

value::DateTime date(std::int64_t seconds, std::int32_t nanos = 0) {
  value::DateTime d;
  d.seconds = seconds;
  d.nanoseconds = nanos;
  return d;
}

TEST(BinaryPlist, RoundTripKeepsValueAndKind) {
  // Written value, then the value read back: non-negative signed integers come back
  // unsigned, as the binary form cannot tell them apart.
  struct Case {
    Value written, read;
  };
  // The map that holds a Null comes back without that entry, and the lone byte 0xFF comes back as
  // U+FFFD (EF BF BD).
  std::vector<Case> cases = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
      {std::string(300, 'x'), std::string(300, 'x')},
      {std::int64_t{-500}, std::int64_t{-500}},
      {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
      {std::int64_t{7}, std::uint64_t{7}},
      {value::NativeInt{-3}, std::int64_t{-3}},
      {value::NativeInt{70000}, std::uint64_t{70000}},
      {std::uint64_t{0}, std::uint64_t{0}},
      {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()},
      {std::uint64_t{1} << 63, std::uint64_t{1} << 63},
      {2.5, 2.5},
      {-0.0, -0.0},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
      {value::Real32{1.25f}, value::Real32{1.25f}},
      {true, true},
      {false, false},
      {date(1710000000), date(1710000000)},
      {date(0, 500'000'000), date(0, 500'000'000)},
      {date(-5000000000), date(-5000000000)},
      {value::Bytes{std::string("\0\x01\xff", 3)}, value::Bytes{std::string("\0\x01\xff", 3)}},
      {value::Bytes{}, value::Bytes{}},
      {value::Array{}, value::Array{}},
      {value::Map{}, value::Map{}},
      {value::Array{"a", true, value::Array{"a"}}, value::Array{"a", true, value::Array{"a"}}},
      {value::Map{{"b", value::Null{}}, {"a", std::int64_t{-1}}}, value::Map{{"a", std::int64_t{-1}}}},
      {value::Map{{"cl\xc3\xa9", "v"}, {"k", "cl\xc3\xa9"}}, value::Map{{"cl\xc3\xa9", "v"}, {"k", "cl\xc3\xa9"}}},
  };
  for (auto& c : cases) {
    auto encoded = plist::WriteBinary(c.written);
    ASSERT_TRUE(encoded) << encoded.error().text();
    auto decoded = plist::Read(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().text();
    // The kind is checked on its own as well, so that a read giving the right number in another
    // kind, such as 7 coming back signed, fails here.
    EXPECT_EQ(decoded->v.index(), c.read.v.index());
    EXPECT_EQ(*decoded, c.read);
  }
}

// A list over 512 MiB (one data object of 513 MiB) reads: its expansion budget, eight times its
// size, is past 4 GiB, which a 32-bit size_t would wrap to almost nothing. The data's bytes are
// untouched anonymous pages, zero without taking memory; only the read copy takes 513 MiB.
TEST(BinaryPlist, ReadsAListOver512MiB) {
  const std::uint64_t n = std::uint64_t{513} << 20;
  // A data object (0x4F) whose length follows as an 8-byte integer (0x13): header and markers take
  // 18 bytes, and the n bytes of data follow them.
  const std::string head = "bplist00" + bytes({0x4F, 0x13}) + big(n, 8);
  const std::uint64_t table = head.size() + n;
  // One offset-table entry, the byte 8 (the object right after the header), then the trailer: six
  // unused bytes, offset and reference sizes of 1, a count of 1, top object 0 and the table's
  // offset.
  const std::string tail = bytes({8, 0, 0, 0, 0, 0, 0, 1, 1}) + big(1, 8) + big(0, 8) + big(table, 8);
  const std::size_t size = static_cast<std::size_t>(table) + tail.size();
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* p = static_cast<char*>(mapped);
  std::memcpy(p, head.data(), head.size());
  std::memcpy(p + table, tail.data(), tail.size());
  {
    auto got = plist::Read(std::string_view(p, size));
    ASSERT_TRUE(got.has_value()) << got.error().text();
    const auto* data = got->get<value::Bytes>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data.size(), n);
  }
  ::munmap(mapped, size);
}

// Kept apart from the round-trip table because NaN never compares equal to itself.
TEST(BinaryPlist, NanRoundTrips) {
  auto encoded = plist::WriteBinary(std::numeric_limits<double>::quiet_NaN());
  ASSERT_TRUE(encoded);
  auto decoded = plist::Read(*encoded);
  ASSERT_TRUE(decoded && decoded->is<double>());
  EXPECT_TRUE(std::isnan(*decoded->get<double>()));
}

TEST(BinaryPlist, IntegerWidths) {
  struct Case {
    Value v;
    std::string object;
  };
  // Integers take the smallest of 1, 2, 4 or 8 bytes that holds them; negatives take eight, and
  // 2^63 the sixteen-byte form (0x14). The date one second past 978307200 lies one second after
  // the 2001 epoch, so it is written as the double 1.0.
  std::vector<Case> cases = {
      {std::int64_t{255}, bytes({0x10, 0xff})},
      {std::int64_t{256}, bytes({0x11, 0x01, 0x00})},
      {std::int64_t{65535}, bytes({0x11, 0xff, 0xff})},
      {std::int64_t{65536}, bytes({0x12, 0x00, 0x01, 0x00, 0x00})},
      {std::int64_t{4294967295}, bytes({0x12, 0xff, 0xff, 0xff, 0xff})},
      {std::int64_t{4294967296}, bytes({0x13, 0, 0, 0, 1, 0, 0, 0, 0})},
      {std::int64_t{-1}, bytes({0x13, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
      {std::uint64_t{1} << 63, bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0})},
      {value::Real32{1.0f}, bytes({0x22, 0x3f, 0x80, 0, 0})},
      {1.0, bytes({0x23, 0x3f, 0xf0, 0, 0, 0, 0, 0, 0})},
      {date(978307200 + 1), bytes({0x33, 0x3f, 0xf0, 0, 0, 0, 0, 0, 0})},
      {"\xc3\xa9", bytes({0x61, 0x00, 0xe9})},
      // Not ASCII only in the last bytes, past the whole words.
      {"12345678\xc3\xa9", bytes({0x69, 0, '1', 0, '2', 0, '3', 0, '4', 0, '5', 0, '6', 0, '7', 0, '8', 0x00, 0xe9})},
  };
  for (auto& c : cases) {
    auto encoded = plist::WriteBinary(c.v);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, assemble({c.object}, 1, 1)) << c.object.size();
  }
}

TEST(BinaryPlist, DictionaryBytesAreExact) {
  // Keys sorted, shared equal texts, key references before value references.
  value::Map m{{"reply", false}, {"id", std::int64_t{1}}, {"contents", value::Map{{"request", "id"}}}};
  auto encoded = plist::WriteBinary(m);
  ASSERT_TRUE(encoded);
  // Objects in order of first use: each key, then its value.
  std::string expected = assemble({bytes({0xD3, 1, 4, 6, 2, 5, 7}), "\x58" "contents", bytes({0xD1, 3, 4}),
                                   "\x57" "request", "\x52" "id", bytes({0x10, 0x01}), "\x55" "reply", "\x08"},
                                  1, 1);
  // The text "id" is object 4: it is the inner dictionary's value and also the outer key between
  // "contents" and "reply". The outer dictionary lists its keys 1, 4, 6 and then its values 2, 5,
  // 7.
  EXPECT_EQ(*encoded, expected);
}

TEST(BinaryPlist, EqualTextsSharedAtAnyCount) {
  // Few texts and many are looked up differently; each is written once either way.
  for (int distinct : {5, 32, 33, 200, 5000}) {
    value::Array texts;
    for (int i = 0; i < distinct; ++i) texts.push_back("text " + std::to_string(i));
    for (int i = distinct - 1; i >= 0; --i) texts.push_back("text " + std::to_string(i));
    auto encoded = plist::WriteBinary(texts);
    ASSERT_TRUE(encoded);
    // The trailer's count lies 24 bytes from the end. It must be the distinct texts plus one for
    // the array, which shows that each repeated text was written once.
    const std::string objectCount = encoded->substr(encoded->size() - 24, 8);
    EXPECT_EQ(objectCount, big(distinct + 1, 8)) << distinct;
    auto decoded = plist::Read(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(*decoded, Value(texts)) << distinct;
  }
}

TEST(BinaryPlist, DictionaryOfEntriesIsWrittenAsItsMap) {
  const Value map = value::Map{{"k", "v"}, {"list", value::Array{"k", std::int64_t{-2}}}};
  const Value one = std::int64_t{1}, null, unencodable = value::Array{value::Null{}};
  struct Case {
    std::vector<plist::EntryRef> entries;
    Value asMap;  // null: writing fails
  };
  const std::vector<Case> cases = {
      {{}, value::Map{}},
      {{{"a", &one}, {"b", &map}}, value::Map{{"a", one}, {"b", map}}},
      {{{"a", &null}, {"k", &map}, {"z", &one}}, value::Map{{"k", map}, {"z", one}}},
      {{{"a", &one}, {"b", &unencodable}}, Value()},
  };
  for (const auto& c : cases) {
    // Offsets count from the document's own start, whatever the string held before.
    std::string out = "before";
    auto written = plist::AppendBinaryDictionary(out, c.entries);
    // A null asMap marks the case that must fail, and then `out` must hold exactly what it held
    // before; an entry whose value is null is left out, as in a map.
    if (c.asMap.isNull()) {
      EXPECT_FALSE(written);
      EXPECT_EQ(out, "before");
      continue;
    }
    ASSERT_TRUE(written) << written.error().text();
    // Byte for byte the map's own document, appended after the six bytes that were already there.
    EXPECT_EQ(out, "before" + *plist::WriteBinary(c.asMap));
  }
}

TEST(BinaryPlist, ReadsEveryReferenceAndOffsetSize) {
  for (int offsetSize : {1, 2, 3, 4, 8}) {
    for (int refSize : {1, 2, 4, 8}) {
      // ["x", "x", {"k": -2}]: "x" is one object referenced twice.
      std::string array = bytes({0xA3}) + big(1, refSize) + big(1, refSize) + big(2, refSize);
      std::string dict = bytes({0xD1}) + big(3, refSize) + big(4, refSize);
      // Offsets are tried at 3 bytes too, and the same five objects are laid out at each width;
      // the last object is the 8-byte integer -2 (FF…FE), the value of "k".
      std::string data = assemble({array, "\x51x", dict, "\x51k", bytes({0x13, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe})},
                                  offsetSize, refSize);
      auto v = plist::Read(data);
      ASSERT_TRUE(v) << offsetSize << refSize << v.error().text();
      EXPECT_EQ(*v, (Value(value::Array{"x", "x", value::Map{{"k", std::int64_t{-2}}}})));
    }
  }
}

TEST(BinaryPlist, ReceivedIntegerKinds) {
  struct Case {
    std::string object;
    Value v;
  };
  // Integers as other writers may send them. An 8-byte one below 2^63 reads as unsigned. A 16-byte
  // one reads as unsigned when its high half is zero, and as signed (-5) when the high half is all
  // ones and the low half's top bit is set. Texts come with an extended count, a surrogate pair,
  // and a lone low surrogate that reads as U+FFFD.
  std::vector<Case> cases = {
      {bytes({0x10, 0x00}), std::uint64_t{0}},
      {bytes({0x11, 0xff, 0xff}), std::uint64_t{65535}},
      {bytes({0x12, 0xff, 0xff, 0xff, 0xff}), std::uint64_t{4294967295}},
      {bytes({0x13, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), std::uint64_t{INT64_MAX}},
      {bytes({0x13, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe, 0x0c}), std::int64_t{-500}},
      {bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), UINT64_MAX},
      {bytes({0x14, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfb}),
       std::int64_t{-5}},
      {"\x5f\x10\x03" "abc", "abc"},
      {bytes({0x62, 0xd8, 0x3d, 0xde, 0x00}), "\xf0\x9f\x98\x80"},
      {bytes({0x61, 0xdc, 0x00}), "\xef\xbf\xbd"},
  };
  for (auto& c : cases) {
    auto v = plist::Read(assemble({c.object}, 1, 1));
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(v->v.index(), c.v.v.index());
    EXPECT_EQ(*v, c.v);
  }
}

TEST(BinaryPlist, RejectsBadInput) {
  std::vector<std::string> nested;
  // 600 one-element arrays, each referring to the next through a 2-byte reference, nest deeper
  // than the reader allows.
  for (int i = 0; i < 600; ++i) nested.push_back(bytes({0xA1}) + big(i + 1, 2));
  nested.push_back("\x09");
  // Doubling arrays: 40 levels would expand to 2^40 values if followed blindly.
  std::vector<std::string> doubling;
  // Array i holds object i+1 twice. The input's 202 bytes give a budget of 8 × 202 + 65536 = 67152
  // units, which is fewer than the 131071 visits of the first 17 levels.
  for (int i = 0; i < 40; ++i) doubling.push_back(bytes({0xA2, i + 1, i + 1}));
  doubling.push_back("\x09");
  struct Case {
    std::string name, data, error;
  };
  // A cycle through an object numbered past 64.
  std::vector<std::string> wideCycle = {bytes({0xA1, 69})};
  for (int i = 1; i < 69; ++i) wideCycle.push_back("\x09");
  // Object 0 refers to object 69, and 69 refers back to 0. With 68 trues between them there are 70
  // objects, so the path marks use the vector instead of the 64-bit word.
  wideCycle.push_back(bytes({0xA1, 0}));
  // The "lying" cases claim 2^40 references and 2^31 − 1 characters in a few bytes, and must fail
  // on the bytes present before anything is reserved. "huge count" claims 2^62 objects against a
  // one-entry table. "offset range" points the only offset at 0x7f, past the objects.
  std::vector<Case> cases = {
      {"short", "bplist00", "plist: binary data too short"},
      {"version", assemble({"\x09"}, 1, 1).replace(6, 2, "15"), "plist: unsupported binary version"},
      {"cycle", assemble({bytes({0xA1, 1}), bytes({0xA1, 0})}, 1, 1), "plist: reference cycle"},
      {"self", assemble({bytes({0xD1, 1, 0}), "\x51k"}, 1, 1), "plist: reference cycle"},
      {"wide cycle", assemble(wideCycle, 1, 1), "plist: reference cycle"},
      {"deep", assemble(nested, 2, 2), "plist: nesting too deep"},
      {"expanding", assemble(doubling, 1, 1), "plist: data expands beyond its size"},
      {"ref range", assemble({bytes({0xA1, 9})}, 1, 1), "plist: object reference out of range"},
      {"offset range", assemble({"\x09"}, 1, 1).replace(9, 1, "\x7f"), "plist: object offset out of range"},
      {"top range", assemble({"\x09"}, 1, 1, 1), "plist: top object out of range"},
      {"huge count", assemble({"\x09"}, 8, 1, 0, std::uint64_t{1} << 62), "plist: object count exceeds the offset table"},
      {"lying array", assemble({bytes({0xAF, 0x13, 0, 0, 1, 0, 0, 0, 0, 0})}, 1, 1), "plist: truncated object"},
      {"lying string", assemble({bytes({0x5F, 0x12, 0x7f, 0xff, 0xff, 0xff})}, 1, 1), "plist: truncated object"},
      {"key kind", assemble({bytes({0xD1, 1, 1}), "\x09"}, 1, 1), "plist: dictionary key is not a string"},
      {"ref size", assemble({"\x09"}, 1, 0), "plist: invalid offset or reference size in trailer"},
      {"big int", assemble({bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})}, 1, 1),
       "plist: integer out of range"},
      {"nan date", assemble({bytes({0x33, 0x7f, 0xf8, 0, 0, 0, 0, 0, 0})}, 1, 1), "plist: date out of range"},
  };
  for (auto& c : cases) {
    auto v = plist::Read(c.data);
    ASSERT_FALSE(v) << c.name;
    EXPECT_EQ(v.error().text(), c.error) << c.name;
  }
}

TEST(BinaryPlist, EveryTruncationFailsCleanly) {
  value::Map m{{"list", value::Array{std::int64_t{-1}, "t\xc3\xa9xt", 1.5, value::Bytes{"abc"}}}, {"n", std::uint64_t{1}}};
  auto encoded = plist::WriteBinary(m);
  ASSERT_TRUE(encoded);
  // A cut document's last 32 bytes are taken as its trailer, so each prefix from 6 bytes up gives
  // the reader a different wrong trailer or truncated object, and each must fail with an error.
  for (std::size_t n = 6; n < encoded->size(); ++n) EXPECT_FALSE(plist::Read(encoded->substr(0, n))) << n;
}

TEST(BinaryPlist, EncodingFailures) {
  EXPECT_FALSE(plist::WriteBinary(value::Array{"a", value::Null{}}));
  EXPECT_FALSE(plist::WriteBinary(value::Null{}));
  Value deep = true;
  // 600 nested arrays around true, deeper than the writer takes; Null has no binary form, whether
  // alone or inside an array.
  for (int i = 0; i < 600; ++i) {
    value::Array a;
    a.push_back(std::move(deep));
    deep = Value(std::move(a));
  }
  EXPECT_FALSE(plist::WriteBinary(deep));
}

TEST(BinaryPlist, WritesOnlyDatesItReads) {
  // The reader takes 10^17 seconds either side of 2001-01-01; the writer refuses what lies
  // beyond, instead of writing a document that no reader takes.
  constexpr std::int64_t epoch2001 = 978307200, reach = 100'000'000'000'000'000;
  for (std::int64_t seconds : {epoch2001 + reach, epoch2001 - reach}) {
    auto encoded = plist::WriteBinary(value::Array{date(seconds)});
    ASSERT_TRUE(encoded) << seconds;
    EXPECT_EQ(plist::Read(*encoded), Value(value::Array{date(seconds)})) << seconds;
  }
  // 100 seconds past the reach and both ends of int64 must each fail with the reader's own date
  // error text.
  for (std::int64_t seconds : {epoch2001 + reach + 100, epoch2001 - reach - 100,
                               std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    auto encoded = plist::WriteBinary(value::Map{{"when", date(seconds)}});
    ASSERT_FALSE(encoded) << seconds;
    EXPECT_EQ(encoded.error().text(), "plist: date out of range");
  }
}

TEST(BinaryPlist, ManyObjectsUseWiderReferences) {
  value::Array a;
  // 70000 distinct integers plus the array are more objects than 2-byte references can number
  // (65536), so the writer uses four. The byte 25 from the end is the trailer's reference size.
  for (std::int64_t i = 0; i < 70000; ++i) a.push_back(-i - 1);
  auto encoded = plist::WriteBinary(a);
  ASSERT_TRUE(encoded);
  EXPECT_EQ((*encoded)[encoded->size() - 25], 4);  // reference size
  auto decoded = plist::Read(*encoded);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, Value(a));
}

}  // namespace
}  // namespace plist
