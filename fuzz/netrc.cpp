/*
 * Feeds arbitrary bytes to the netrc parser and, when they parse, looks up one host entry.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "online/netrc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto netrc = online::parseNetrc(std::string_view(reinterpret_cast<const char*>(data), size));
  if (netrc) netrc->find("host:4242");
  return 0;
}
