#pragma once
// The DNS messages of multicast DNS service discovery: the one query we send and the records of
// the responses we read, encoded and decoded here (fuzz/mdns_answer.cpp) rather than by a library
// that every online run would have to load.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mdns {

enum class RecordType : uint16_t { A = 1, PTR = 12, TXT = 16, AAAA = 28, SRV = 33 };

// One resource record of a response, reduced to what browsing uses. Names are in presentation
// form with their final dot, letter case as received.
struct Record {
  RecordType type;
  std::string owner;
  uint32_t ttl = 0;
  std::string target;                // PTR: the instance; SRV: the host
  uint16_t port = 0;                 // SRV
  std::vector<std::string> text;     // TXT
  std::vector<uint8_t> address;      // A: 4 bytes, AAAA: 16 bytes
};

// The name browsed for: the service type and the domain without their outer dots, joined by "."
// and ended with "." ("" as the domain means "local.").
std::string QueryName(std::string_view serviceType, std::string_view domain);

// One PTR question, class IN, ID 0, no flags.
std::vector<uint8_t> EncodeQuery(std::string_view name);

// The records of every section of a response, or nothing when the datagram is not a well-formed
// DNS response. Compression pointers must point backwards and names stay within 255 bytes, so no
// datagram makes decoding loop or grow beyond a small multiple of its own size.
std::optional<std::vector<Record>> DecodeResponse(std::span<const uint8_t> datagram);

}  // namespace mdns
