/*
 * Each call appends one resource record to a byte vector that begins as a 12-byte header. It then
 * patches that record's data length and the header's answer count in place, so calls chain in any
 * order and bytes() is a complete datagram after every call. Only the flags and the answer count
 * in the header are ever set.
 */
#pragma once
// Builds mDNS response datagrams for tests and fuzz seeds: every record in the answer section,
// names written out in full.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdns {

class PacketBuilder {
 public:
  // The tests pass flags 0 to build a datagram that is not a response.
  explicit PacketBuilder(uint16_t flags = 0x8400) : bytes_(12, 0) { put16At(2, flags); }

  PacketBuilder& ptr(std::string_view owner, std::string_view instance, uint32_t ttl = 120) {
    return record(owner, 12, ttl, [&] { name(instance); });
  }
  PacketBuilder& srv(std::string_view owner, std::string_view host, uint16_t port, uint32_t ttl = 120) {
    return record(owner, 33, ttl, [&] {
      // Priority and weight are always 0; only the port and the host vary.
      put16(0);
      put16(0);
      put16(port);
      name(host);
    });
  }
  PacketBuilder& txt(std::string_view owner, std::vector<std::string> strings, uint32_t ttl = 120) {
    return record(owner, 16, ttl, [&] {
      for (const auto& s : strings) {
        // Each string gets a one-byte length prefix, as TXT data is laid out.
        bytes_.push_back(uint8_t(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
      }
    });
  }
  PacketBuilder& a(std::string_view owner, std::array<uint8_t, 4> address, uint32_t ttl = 120) {
    return record(owner, 1, ttl, [&] { bytes_.insert(bytes_.end(), address.begin(), address.end()); });
  }
  PacketBuilder& aaaa(std::string_view owner, std::array<uint8_t, 16> address, uint32_t ttl = 120) {
    return record(owner, 28, ttl, [&] { bytes_.insert(bytes_.end(), address.begin(), address.end()); });
  }
  // A whole instance as a daemon announces it.
  PacketBuilder& instance(std::string_view service, std::string_view instance, std::string_view host,
                          uint16_t port, std::array<uint8_t, 4> address, uint32_t ttl = 120) {
    // Every record of the instance gets the same ttl, so ttl 0 builds a full goodbye.
    return ptr(service, instance, ttl).srv(instance, host, port, ttl).txt(instance, {"v=1"}, ttl).a(host, address, ttl);
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  template <class Data>
  PacketBuilder& record(std::string_view owner, uint16_t type, uint32_t ttl, Data data) {
    name(owner);
    put16(type);
    put16(0x8001);  // IN, cache-flush
    // The 32-bit ttl goes out as two big-endian 16-bit halves.
    put16(uint16_t(ttl >> 16));
    put16(uint16_t(ttl));
    // Note where the 16-bit data length sits, write 0 there, let data() append, then patch in the
    // number of bytes appended after those two.
    size_t lengthAt = bytes_.size();
    put16(0);
    data();
    put16At(lengthAt, uint16_t(bytes_.size() - lengthAt - 2));
    // Reads the answer count at offset 6 back as big-endian and writes it out one higher.
    put16At(6, uint16_t((bytes_[6] << 8 | bytes_[7]) + 1));
    return *this;
  }
  void name(std::string_view dotted) {
    // Writes one length-prefixed label per dot-separated part, then the zero root byte. "h.local."
    // and "h.local" both become 1 h 5 local 0, and "." becomes a lone 0.
    while (!dotted.empty() && dotted != ".") {
      size_t dot = dotted.find('.');
      std::string_view label = dotted.substr(0, dot);
      bytes_.push_back(uint8_t(label.size()));
      bytes_.insert(bytes_.end(), label.begin(), label.end());
      dotted = dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
    }
    bytes_.push_back(0);
  }
  void put16(uint16_t v) {
    bytes_.push_back(uint8_t(v >> 8));
    bytes_.push_back(uint8_t(v));
  }
  void put16At(size_t at, uint16_t v) {
    bytes_[at] = uint8_t(v >> 8);
    bytes_[at + 1] = uint8_t(v);
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace mdns
