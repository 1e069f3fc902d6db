/*
 * Tests frame encoding and decoding against headers built by hand. The header() helper writes the
 * 17 bytes in the same big-endian layout, so tests can compare whole frames or feed
 * NewMessageBytes truncated, oversized or unusual inputs. The cases cover round trips, header
 * fields that decoding ignores, short-buffer errors, saturation in MessageSize, the three body
 * forms, the rules for the kinds of id and reply, and what AppendBytes leaves in its output
 * string.
 */
#include "net/lv/message.h"

#include <gtest/gtest.h>

#include "plist/plist.h"

namespace lv {
namespace {

using value::Map;
using value::Value;

// Writes signature (4 bytes), version (1), headerSize (4) and messageSize (8), most significant
// byte first. The defaults are the values AppendBytes writes.
std::string header(std::uint32_t headerSize, std::uint64_t messageSize, std::uint32_t signature = 2005,
                   std::uint8_t version = 1) {
  std::string h;
  for (int s = 24; s >= 0; s -= 8) h.push_back(char(signature >> s));
  h.push_back(char(version));
  for (int s = 24; s >= 0; s -= 8) h.push_back(char(headerSize >> s));
  for (int s = 56; s >= 0; s -= 8) h.push_back(char(messageSize >> s));
  return h;
}

TEST(Message, EncodesHeaderAndBody) {
  // 4 + 1 + 4 + 8 bytes.
  EXPECT_EQ(headerLength, 17u);
  Message m = NewMessage(Value(Map{{"request", Value("build.version")}}));
  m.ID = 1;
  auto frame = m.Bytes();
  ASSERT_TRUE(frame.has_value()) << frame.error().text();
  const std::string body = frame->substr(17);
  // HeaderSize is exactly 17 and MessageSize is the body length alone.
  EXPECT_EQ(frame->substr(0, 17), header(17, body.size()));
  EXPECT_TRUE(body.starts_with("bplist00"));

  auto top = plist::Read(body);
  ASSERT_TRUE(top.has_value());
  // The id was set from a signed 1 but is expected back as an unsigned integer, so the expected
  // map uses uint64.
  const Map want{{"contents", Value(Map{{"request", Value("build.version")}})},
                 {"id", Value(std::uint64_t{1})},
                 {"reply", Value(false)}};
  EXPECT_EQ(*top, Value(want));
}

TEST(Message, RoundTripKeepsIntegerKinds) {
  Message m = NewMessage(Value(Map{{"status", Value(std::int64_t{-500})}, {"zero", Value(std::int64_t{0})}}));
  m.ID = 7;
  m.Reply = true;
  auto frame = m.Bytes();
  ASSERT_TRUE(frame.has_value());
  auto back = NewMessageBytes(*frame);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(back->ID, 7);
  EXPECT_TRUE(back->Reply);
  const auto& contents = *back->Contents.get<Map>();
  EXPECT_EQ(contents.at("status"), Value(std::int64_t{-500}));
  // After the round trip, -500 stays signed while zero comes back unsigned.
  EXPECT_EQ(contents.at("zero"), Value(std::uint64_t{0}));
}

TEST(Message, AnySignatureVersionAndLargerHeader) {
  Message m = NewMessage(Value(Map{{"status", Value(std::uint64_t{0})}}));
  m.ID = 3;
  m.Reply = true;
  const std::string body = m.Bytes()->substr(17);
  // HeaderSize 21 covers the 17 header bytes plus the four bytes of "skip", which decoding must
  // jump over. The unusual signature and version show that neither is checked.
  const std::string frame = header(21, body.size(), 0xdeadbeef, 9) + "skip" + body;
  // 21 + body size, which equals the whole frame.
  EXPECT_EQ(*MessageSize(frame), std::int64_t(frame.size()));
  auto back = NewMessageBytes(frame);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, m);
}

TEST(Message, ShortInputs) {
  // One byte short of a header.
  const std::string sixteen(16, '\0');
  auto size = MessageSize(sixteen);
  ASSERT_FALSE(size.has_value());
  EXPECT_TRUE(size.error().is(ErrShortHeader()));
  auto decoded = NewMessageBytes(sixteen);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_TRUE(decoded.error().is(ErrShortHeader()));

  // Declares a 100-byte body but supplies only 99 bytes.
  auto shortBody = NewMessageBytes(header(17, 100) + std::string(99, 'x'));
  ASSERT_FALSE(shortBody.has_value());
  EXPECT_TRUE(shortBody.error().is(ErrShortMessage()));
  // A HeaderSize past the end of the buffer is short too, not an out-of-range read.
  auto farHeader = NewMessageBytes(header(0xffffffff, 0));
  ASSERT_FALSE(farHeader.has_value());
  EXPECT_TRUE(farHeader.error().is(ErrShortMessage()));
}

TEST(Message, DeclaredSizesSaturate) {
  // 17 + (2^64 - 1) exceeds INT64_MAX and is clamped, while 17 + 16 is returned exactly.
  EXPECT_EQ(*MessageSize(header(17, 0xffffffffffffffffull)), INT64_MAX);
  EXPECT_EQ(*MessageSize(header(17, 16)), 33);
}

TEST(Message, EmptyBodyIsEmptyMessage) {
  // A zero-length body decodes to the default message.
  auto m = NewMessageBytes(header(17, 0));
  ASSERT_TRUE(m.has_value()) << m.error().text();
  EXPECT_EQ(m->ID, 0);
  EXPECT_FALSE(m->Reply);
  EXPECT_TRUE(m->Contents.isNull());
}

TEST(Message, OtherBodyForms) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>contents</key><dict>"
      "<key>status</key><integer>-402</integer></dict><key>id</key><integer>4</integer><key>reply</key><true/>"
      "</dict></plist>";
  // The text form carries the fields as text, so reply = YES exercises the conversion.
  const std::string text = "{contents = {status = 0;}; id = 5; reply = YES;}";
  const struct {
    std::string body;
    std::int64_t id;
  } cases[] = {{xml, 4}, {text, 5}};
  for (const auto& c : cases) {
    auto m = NewMessageBytes(header(17, c.body.size()) + c.body);
    ASSERT_TRUE(m.has_value()) << c.body << ": " << m.error().text();
    EXPECT_EQ(m->ID, c.id);
    EXPECT_TRUE(m->Reply);
  }
}

TEST(Message, WrongFieldKindsFail) {
  // A text id, an integer reply, and a top-level array; each must be rejected.
  for (const Value& top : {Value(Map{{"id", Value("x")}}), Value(Map{{"reply", Value(std::uint64_t{1})}}),
                           Value(value::Array{})}) {
    auto body = plist::WriteBinary(top);
    ASSERT_TRUE(body.has_value());
    EXPECT_FALSE(NewMessageBytes(header(17, body->size()) + *body).has_value());
  }
  // The binary signature followed by bytes that do not form a valid plist.
  EXPECT_FALSE(NewMessageBytes(header(17, 9) + "bplist00!").has_value());
}

// Only the text form turns text into the fields' kinds; in a binary or XML body a text "id" or
// "reply" is a wrong type, however much it looks like a number or a boolean.
TEST(Message, TextFieldsAreReadOnlyFromTheTextForm) {
  auto xmlBody = [](std::string_view id, std::string_view reply) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>id</key>" +
           std::string(id) + "<key>reply</key>" + std::string(reply) + "</dict></plist>";
  };
  auto binaryBody = [](Value id, Value reply) {
    return plist::WriteBinary(Map{{"id", std::move(id)}, {"reply", std::move(reply)}}).value();
  };
  const struct {
    std::string body;
    bool accepted;
  } cases[] = {
      {binaryBody(Value("1"), Value(true)), false},
      {binaryBody(Value(std::uint64_t{1}), Value("YES")), false},
      {binaryBody(Value(std::uint64_t{1}), Value("true")), false},
      {binaryBody(Value(std::uint64_t{1}), Value(true)), true},
      {xmlBody("<string>1</string>", "<true/>"), false},
      {xmlBody("<integer>1</integer>", "<string>YES</string>"), false},
      {xmlBody("<integer>1</integer>", "<true/>"), true},
      {"{id = 1; reply = YES;}", true},
      {"{id = \"1\"; reply = true;}", true},
  };
  for (const auto& c : cases) {
    auto m = NewMessageBytes(header(17, c.body.size()) + c.body);
    ASSERT_EQ(m.has_value(), c.accepted) << c.body;
    if (m) {
      EXPECT_EQ(m->ID, 1);
      EXPECT_TRUE(m->Reply);
    } else {
      // Kind errors end in this suffix, which separates them from parse failures.
      EXPECT_TRUE(m.error().text().ends_with("has the wrong type")) << m.error().text();
    }
  }
}

// The text form writes every scalar as text: an id is any signed 64-bit integer in decimal.
TEST(Message, TextFormIdIsAnySigned64BitInteger) {
  const struct {
    std::string id;
    std::optional<std::int64_t> read;
  } cases[] = {
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"+17", 17},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"00000000000000000000042", 42},
      {"0x10", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
  };
  for (const auto& c : cases) {
    // The id is quoted so that the text form yields a string rather than a number.
    const std::string body = "{id = \"" + c.id + "\"; reply = YES;}";
    auto m = NewMessageBytes(header(17, body.size()) + body);
    ASSERT_EQ(m.has_value(), c.read.has_value()) << c.id;
    if (m) {
      EXPECT_EQ(m->ID, *c.read) << c.id;
    }
  }
}

TEST(Message, AppendedFrameIsHeaderAndTopDictionary) {
  struct Case {
    Value contents;
    std::int64_t id;
    bool reply;
  };
  const Case cases[] = {
      {Map{{"request", "build.version"}}, 1, false},
      {Map{{"request", "eventstore.store"}, {"parameters", Map{{"id", "id"}, {"list", value::Array{1.5, "x"}}}}}, -9, false},
      {Map{{"status", std::int64_t{-402}}}, 1 << 20, true},
      {Value(), 0, false},
  };
  for (const auto& c : cases) {
    Message m = NewMessage(c.contents);
    m.ID = c.id;
    m.Reply = c.reply;
    // The expected body comes from a separate WriteBinary of the same three-key map, so
    // AppendBytes must match it byte for byte.
    auto body = plist::WriteBinary(Map{{"contents", c.contents}, {"id", c.id}, {"reply", c.reply}});
    ASSERT_TRUE(body.has_value());
    // Appended behind what the string held, which keeps its place.
    std::string out = "earlier frame";
    ASSERT_TRUE(m.AppendBytes(out).has_value());
    EXPECT_EQ(out, "earlier frame" + header(17, body->size()) + *body) << c.id;
    // 13 is the length of "earlier frame"; Bytes must equal just the appended part.
    EXPECT_EQ(*m.Bytes(), out.substr(13)) << c.id;
  }
}

TEST(Message, UnencodableContentsFail) {
  // Contents holding an array with a null value, which this test expects encoding to refuse.
  Message m = NewMessage(Value(Map{{"parameters", Value(value::Array{Value(value::Null{})})}}));
  EXPECT_FALSE(m.Bytes().has_value());
  std::string out = "earlier frame";
  EXPECT_FALSE(m.AppendBytes(out).has_value());
  // The failed append leaves the earlier contents untouched.
  EXPECT_EQ(out, "earlier frame");
}

}  // namespace
}  // namespace lv
