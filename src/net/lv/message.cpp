/*
 * Encodes and decodes the frames of the daemon connection: a 17-byte big-endian header (signature,
 * version, header size, body size) followed by a property-list dictionary with "contents", "id"
 * and "reply" keys. AppendBytes reserves room for the header, writes the binary dictionary behind
 * it, then fills the header in once the body length is known. MessageSize reads only the header,
 * so a reader can learn how many bytes a whole frame needs. NewMessageBytes then decodes a buffer
 * holding that frame, accepting whichever body form plist::Read detects and converting id and
 * reply according to that form. Signature and version are read on decode but never compared with
 * anything.
 */
#include "net/lv/message.h"

#include <limits>

#include "plist/plist.h"
#include "value/ascii.h"

namespace lv {
namespace {

// Writes `v` at `at` and moves `at` past it.
void putBig(char*& at, std::uint64_t v, int width) {
  // Emits the low `width` bytes of v, most significant first; v = 17 with width 4 writes 00 00 00
  // 11, and any bytes of v above `width` are dropped.
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) *at++ = static_cast<char>((v >> shift) & 0xff);
}

// Has no bounds check: the caller must already know that offset + width lies inside `in`.
std::uint64_t getBig(std::string_view in, std::size_t offset, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(in[offset + i]);
  return v;
}

// Fields sit at offsets 0, 4, 5 and 9. Both callers check that frame holds at least headerLength
// bytes before calling this.
nodePacketHeader readHeader(std::string_view frame) {
  nodePacketHeader h;
  h.Signature = static_cast<std::uint32_t>(getBig(frame, 0, 4));
  h.Version = static_cast<std::uint8_t>(getBig(frame, 4, 1));
  h.HeaderSize = static_cast<std::uint32_t>(getBig(frame, 5, 4));
  h.MessageSize = getBig(frame, 9, 8);
  return h;
}

// The text form holds every value as text, so only there is text read as the field's kind; the
// binary and XML forms must carry the real kinds, and text in them is a wrong type.
value::Result<std::int64_t> idField(const value::Value& v, plist::Form form) {
  // An integer may arrive as either kind. An unsigned value above INT64_MAX is refused rather than
  // wrapped into a negative id.
  if (auto* i = v.get<std::int64_t>()) return *i;
  if (auto* u = v.get<std::uint64_t>()) {
    if (*u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return value::fail("plist: id out of range");
    return static_cast<std::int64_t>(*u);
  }
  if (auto* s = v.get<std::string>(); s != nullptr && form == plist::Form::Text) {
    bool negative = false;
    std::string_view t = *s;
    // A single leading sign is stripped, so "+17" reads as 17.
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
      negative = t[0] == '-';
      t.remove_prefix(1);
    }
    // The bool adds 1 to the limit for negatives, so the magnitude 9223372036854775808 of
    // INT64_MIN fits while the same digits without a sign do not.
    const auto n = value::readDigits(t, 10, std::uint64_t(std::numeric_limits<std::int64_t>::max()) + negative);
    if (!n) return value::fail("plist: id " + *s + " is not an integer");
    // The subtraction is unsigned and the conversion back is modular, so n = 2^63 becomes
    // INT64_MIN without any signed overflow.
    return negative ? std::int64_t(0 - *n) : std::int64_t(*n);
  }
  return value::fail("plist: id has the wrong type");
}

// Binary and XML forms must carry a real bool. Text accepts exactly YES/true and NO/false;
// anything else, such as "1", fails.
value::Result<bool> replyField(const value::Value& v, plist::Form form) {
  if (auto* b = v.get<bool>()) return *b;
  if (auto* s = v.get<std::string>(); s != nullptr && form == plist::Form::Text) {
    if (*s == "YES" || *s == "true") return true;
    if (*s == "NO" || *s == "false") return false;
    return value::fail("plist: reply " + *s + " is not a boolean");
  }
  return value::fail("plist: reply has the wrong type");
}

}  // namespace

const value::Error& ErrShortHeader() {
  static const value::Error e("short header");
  return e;
}

const value::Error& ErrShortMessage() {
  static const value::Error e("short message");
  return e;
}

// ID 0 and Reply false; callers set those fields afterwards.
Message NewMessage(value::Value contents) { return Message{0, std::move(contents), false}; }

Message NewRequestMessage(std::string_view name, std::optional<value::Map> parameters) {
  value::Map contents;
  contents.emplace("request", std::string(name));
  if (parameters) contents.emplace("parameters", std::move(*parameters));
  return NewMessage(value::Value(std::move(contents)));
}

value::Result<std::string> Message::Bytes() const {
  std::string frame;
  // Builds on an empty string through AppendBytes, so both methods produce identical bytes.
  if (auto r = AppendBytes(frame); !r) return std::unexpected(r.error());
  return frame;
}

value::Result<void> Message::AppendBytes(std::string& out) const {
  // The body's top dictionary refers to the fields in place: Contents is not copied.
  const value::Value id(ID), reply(Reply);
  const plist::EntryRef top[] = {{"contents", &Contents}, {"id", &id}, {"reply", &reply}};
  const std::size_t start = out.size();
  out.append(headerLength, '\0');  // filled in once the body's size is known
  if (auto r = plist::AppendBinaryDictionary(out, top); !r) {
    // Cuts the string back to its earlier length, removing the zeroed header placeholder and any
    // partial body.
    out.resize(start);
    return r;
  }
  // MessageSize counts body bytes only. If out held 13 bytes and now holds 13 + 17 + B, the result
  // is B.
  const nodePacketHeader h{2005, 1, static_cast<std::uint32_t>(headerLength), out.size() - start - headerLength};
  // The pointer is taken only after the body is written, because appending may have reallocated
  // the string.
  char* at = out.data() + start;
  putBig(at, h.Signature, 4);
  putBig(at, h.Version, 1);
  putBig(at, h.HeaderSize, 4);
  putBig(at, h.MessageSize, 8);
  return {};
}

value::Result<std::int64_t> MessageSize(std::string_view frame) {
  if (frame.size() < headerLength) return value::fail(ErrShortHeader());
  const nodePacketHeader h = readHeader(frame);
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Comparing against max - HeaderSize keeps the sum from overflowing: header(17, 2^64-1)
  // saturates to INT64_MAX, while header(17, 16) gives 33.
  if (h.MessageSize > max - h.HeaderSize) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(h.HeaderSize + h.MessageSize);
}

value::Result<Message> NewMessageBytes(std::string_view frame) {
  if (frame.size() < headerLength) return value::fail(ErrShortHeader());
  const nodePacketHeader h = readHeader(frame);
  // HeaderSize is compared with the buffer before it is subtracted, so a HeaderSize of 0xffffffff
  // on a 17-byte buffer fails as short instead of wrapping.
  if (h.HeaderSize > frame.size() || h.MessageSize > frame.size() - h.HeaderSize) return value::fail(ErrShortMessage());

  plist::Form form;
  // Read sets `form` to the detected body form, which decides below whether text fields are
  // converted. The body passed is everything after HeaderSize, which is why the buffer must end
  // where the frame ends.
  auto body = plist::Read(frame.substr(h.HeaderSize), form);
  if (!body) return std::unexpected(body.error());
  Message m;
  auto* top = body->get<value::Map>();
  // A top-level array or scalar is rejected.
  if (top == nullptr) return value::fail("plist: message is not a dictionary");
  // One pass over the few fields; keys come in byte order, so a bad id is reported before a
  // bad reply.
  for (auto& [key, field] : *top) {
    // Unknown keys are ignored, and missing keys leave the defaults: ID 0, Reply false, null
    // Contents.
    if (key == "contents") {
      m.Contents = std::move(field);
    } else if (key == "id") {
      auto id = idField(field, form);
      if (!id) return std::unexpected(id.error());
      m.ID = *id;
    } else if (key == "reply") {
      auto reply = replyField(field, form);
      if (!reply) return std::unexpected(reply.error());
      m.Reply = *reply;
    }
  }
  return m;
}

}  // namespace lv
