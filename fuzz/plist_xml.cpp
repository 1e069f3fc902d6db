#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plist/forms.h"
#include "plist/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto outcome = plist::ReadXml(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!outcome.isXml || !outcome.result) return 0;
  auto binary = plist::WriteBinary(*outcome.result);
  if (!binary || !plist::ReadBinary(*binary)) __builtin_trap();
  (void)plist::WriteXml(*outcome.result);
  return 0;
}
