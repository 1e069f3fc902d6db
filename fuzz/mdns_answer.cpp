// Responses arrive from anyone on the link: no datagram, nor any sequence of them, may crash the
// answer handling, make it loop, or grow it without bound.
#include <cstddef>
#include <cstdint>
#include <span>

#include "net/mdns/answers.h"

// The input is a sequence of datagrams, each led by its two-byte big-endian length; what does not
// fit the framing is the last datagram.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mdns::AnswerCache cache("_lv._tcp.local.");
  std::span<const uint8_t> rest(data, size);
  while (!rest.empty()) {
    size_t length = rest.size() >= 2 ? size_t(rest[0] << 8 | rest[1]) : rest.size();
    if (rest.size() < 2 || length > rest.size() - 2) {
      cache.Take(rest);
      break;
    }
    for (const auto& answer : cache.Take(rest.subspan(2, length))) {
      if (answer.hostName.empty() || (answer.ipv4.empty() && answer.ipv6.empty())) __builtin_trap();
      if (answer.ipv4.size() > mdns::maxAddresses || answer.ipv6.size() > mdns::maxAddresses) __builtin_trap();
    }
    rest = rest.subspan(2 + length);
  }
  if (cache.size() > mdns::maxInstances) __builtin_trap();
  return 0;
}
