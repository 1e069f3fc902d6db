#pragma once
// Frames on the daemon connection: a 17-byte big-endian header, then one Message as a
// binary property list.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "value/error.h"
#include "value/value.h"

namespace lv {

// The header of every frame on the daemon connection (not of a network packet): its fields in
// wire order. Written and read field by field, never as a raw record.
struct nodePacketHeader {
  std::uint32_t Signature = 2005;
  std::uint8_t Version = 1;
  std::uint32_t HeaderSize = 0;
  std::uint64_t MessageSize = 0;
};

// The encoded header's length, the sum of the field widths (17).
inline constexpr std::size_t headerLength = sizeof(nodePacketHeader::Signature) + sizeof(nodePacketHeader::Version) +
                                            sizeof(nodePacketHeader::HeaderSize) +
                                            sizeof(nodePacketHeader::MessageSize);

struct Message {
  std::int64_t ID = 0;
  value::Value Contents;
  bool Reply = false;

  // The whole frame, header and body.
  value::Result<std::string> Bytes() const;
  // Appends the whole frame to `out`, which may keep the capacity of an earlier frame; on
  // failure `out` keeps only what it had.
  value::Result<void> AppendBytes(std::string& out) const;
  bool operator==(const Message&) const = default;
};

Message NewMessage(value::Value contents);
// A request: {"request": name, "parameters": parameters}; no map, no "parameters" key.
Message NewRequestMessage(std::string_view name, std::optional<value::Map> parameters);

// HeaderSize + MessageSize of the header at the start of `frame`, saturated at INT64_MAX.
value::Result<std::int64_t> MessageSize(std::string_view frame);

// Decodes a buffer that holds exactly one frame.
value::Result<Message> NewMessageBytes(std::string_view frame);

const value::Error& ErrShortHeader();
const value::Error& ErrShortMessage();

}  // namespace lv
